/*
 * String encryption through the cryptographic library.
 *
 * Both directions take a private copy of the input's text before calling
 * the library, so the same string may be both input and output.  On
 * success the result is made a NUL-terminated text (ending at the count, or
 * earlier at a NUL byte) and stored in output; on failure output and the
 * library's buffer are left alone and the general failure reference goes to
 * the request buffer.
 * The library's buffer is released with CRY_Free only after a success.
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "cli_host.h"
#include "cry.h"
#include "wptclimessages.h"
#include "wptclireqbuf.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_crypt.cpp", "1.0");

namespace {

struct FreeDeleter {
  void operator()(char *text) const { free(text); }
};
using HeapText = std::unique_ptr<char, FreeDeleter>;

// A result buffer that the library handed over; released once, also when
// an exception passes.
struct LibraryResult {
  char *bytes = nullptr;
  uint32_t length = 0;
  ~LibraryResult() { release(); }
  void release() {
    if (bytes != nullptr)
      CRY_Free(bytes);
    bytes = nullptr;
  }
};

struct Outcome {
  int libraryCode;     // what the library returned, when it was called
  const char *failure; // else why it was not, or why its result was lost
};

using LibraryCall = int (*)(const char *text, int32_t length, char **result,
                            uint32_t *resultLength);

int callEncrypt(const char *text, int32_t length, char **result, uint32_t *resultLength) {
  // Empty selections name the library's default key.
  return CRY_Encrypt(text, length, result, resultLength, "", "");
}

int callDecrypt(const char *text, int32_t length, char **result, uint32_t *resultLength) {
  return CRY_Decrypt(text, length, result, resultLength);
}

// Runs input's text through the library and, on success, hands the result
// text to store.
template <class Store> Outcome runLibrary(LibraryCall call, const WPT::String &input, Store store) {
  const WPT::CharStar holder = input.c_str();
  const size_t length = strlen(holder);
  // The library counts in 32 bits; a longer text would be cut without notice.
  if (length > INT32_MAX)
    return {0, "input too long for the library"};
  HeapText copy(static_cast<char *>(malloc(length + 1)));
  if (!copy)
    return {0, "no memory for a copy of the input"};
  memcpy(copy.get(), holder, length + 1);

  LibraryResult result;
  const int code = call(copy.get(), static_cast<int32_t>(length), &result.bytes, &result.length);
  if (code != 0) {
    // Whatever the pointer holds now is not ours to release.
    result.bytes = nullptr;
    return {code, nullptr};
  }
  HeapText text(static_cast<char *>(malloc(static_cast<size_t>(result.length) + 1)));
  if (!text)
    return {0, "no memory for the result"};
  if (result.length > 0)
    memcpy(text.get(), result.bytes, result.length);
  text.get()[result.length] = '\0';
  store(text.get());
  result.release();
  return {0, nullptr};
}

// The outcome of one direction, as both report it: nothing on success;
// otherwise an error record in the routine's trace (libraryError, with the
// library's code, when the library failed; else why it was not called or
// its result was lost), the general failure reference in the request
// buffer, and CLI_STATUS_FAILED.
int reportOutcome(const wpt::TraceScope &trace, const Outcome &outcome, const char *libraryError,
                  char **pSelectRequest) {
  if (outcome.libraryCode == 0 && outcome.failure == nullptr)
    return CLI_STATUS_OK;
  if (outcome.failure != nullptr) {
    WPT_TRACE_SCOPE_ERROR(trace, "ERROR - %s", outcome.failure);
  } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    WPT_TRACE_SCOPE_ERROR(trace, libraryError, outcome.libraryCode);
#pragma GCC diagnostic pop
  }
  wpt::setRequest(pSelectRequest, wpt::kStepFailedReference);
  return CLI_STATUS_FAILED;
}

} // namespace

extern "C" int encryptString(const WPT::String &input, WPT::String &output, char **pSelectRequest) {
  WPT_TRACE_ENTRY("encryptString");
  const Outcome outcome =
      runLibrary(callEncrypt, input, [&output](const char *text) { output = WPT::String(text); });
  const int status =
      reportOutcome(WPT_TRACE_SCOPE, outcome, "ERROR - CRY_Encrypt returned [%d]", pSelectRequest);
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

extern "C" int decryptString(const WPT::String &input, WPT::String &output, char **pSelectRequest) {
  WPT_TRACE_ENTRY("decryptString");
  const Outcome outcome =
      runLibrary(callDecrypt, input, [&output](const char *text) { output.assign(text); });
  const int status =
      reportOutcome(WPT_TRACE_SCOPE, outcome, "ERROR - CRY_Decrypt returned [%d]", pSelectRequest);
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}
