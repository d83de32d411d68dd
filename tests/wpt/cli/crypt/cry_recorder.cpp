/*
 * Puts its own CRY_Encrypt, CRY_Decrypt and CRY_Free before those of the library and logs their
 * use in one process-wide recorder. An encrypt or decrypt call is noted on entry, answered from
 * the script if one is set or else by the next definition in lookup order, and then logged with
 * its result and pointer. Buffers made for a script are also held in a list, by which CRY_Free
 * tells them from the library's own. Scripts stay in force from call to call until a test changes
 * them or resets the recorder.
 */
#include "cry_recorder.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "cry.h"

namespace testing_support {

namespace {

// What a failing call leaves in the result pointer; never to be released.
char g_bogus[] = "not a buffer of the library";
// Buffers this recorder handed over itself.
std::vector<char *> g_scriptedBuffers;

// RTLD_NEXT starts the search behind the object holding this code, so a wrapper reaches the
// library's routine and not itself.
template <class Function> Function next(const char *name) {
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr)
    abort();
  return reinterpret_cast<Function>(symbol);
}

std::optional<std::string> copyOf(const char *text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// A scripted answer, or nullopt to let the real library answer.
std::optional<int> scripted(char **output, uint32_t *outputLength) {
  CryRecorder &r = CryRecorder::get();
  // A failure script wins over a success script when both are set, and it leaves *outputLength as
  // it was.
  if (r.failWith) {
    *output = g_bogus;
    return *r.failWith;
  }
  if (r.succeedWith) {
    const std::string &bytes = *r.succeedWith;
    // malloc(0) may return null, so an empty answer still gets one byte and a pointer of its own.
    char *buffer = static_cast<char *>(malloc(bytes.empty() ? 1 : bytes.size()));
    memcpy(buffer, bytes.data(), bytes.size());
    g_scriptedBuffers.push_back(buffer);
    *output = buffer;
    *outputLength = static_cast<uint32_t>(bytes.size());
    return 0;
  }
  return std::nullopt;
}

CryCall callOf(const char *routine, const char *input, int32_t length, char **output,
               uint32_t *outputLength) {
  CryCall call;
  call.routine = routine;
  // A negative length is recorded as it came in call.length, but copies no input.
  call.input.assign(input, length > 0 ? static_cast<size_t>(length) : 0);
  call.length = length;
  // Must be read before the call is answered, since the answer overwrites both.
  call.resultEmptyOnEntry = *output == nullptr && *outputLength == 0;
  return call;
}

} // namespace

CryRecorder &CryRecorder::get() {
  static CryRecorder recorder;
  return recorder;
}

// Frees the scripted buffers that never came back through CRY_Free, then drops scripts and logs
// alike.
void CryRecorder::reset() {
  for (char *buffer : g_scriptedBuffers)
    free(buffer);
  g_scriptedBuffers.clear();
  get() = CryRecorder();
}

} // namespace testing_support

using testing_support::CryRecorder;

extern "C" int CRY_Encrypt(const char *input, int32_t length, char **output, uint32_t *outputLength,
                           const char *keySelection, const char *keyQualifier) {
  auto call = testing_support::callOf("CRY_Encrypt", input, length, output, outputLength);
  call.keySelection = testing_support::copyOf(keySelection);
  call.keyQualifier = testing_support::copyOf(keyQualifier);
  const std::optional<int> answer = testing_support::scripted(output, outputLength);
  call.result = answer ? *answer
                       : testing_support::next<decltype(&CRY_Encrypt)>("CRY_Encrypt")(
                             input, length, output, outputLength, keySelection, keyQualifier);
  // Only the address is kept, for comparison with the freed list; the buffer may be gone by the
  // time a test looks.
  call.handedOver = *output;
  CryRecorder::get().calls.push_back(call);
  return call.result;
}

extern "C" int CRY_Decrypt(const char *input, int32_t length, char **output,
                           uint32_t *outputLength) {
  auto call = testing_support::callOf("CRY_Decrypt", input, length, output, outputLength);
  const std::optional<int> answer = testing_support::scripted(output, outputLength);
  call.result = answer ? *answer
                       : testing_support::next<decltype(&CRY_Decrypt)>("CRY_Decrypt")(
                             input, length, output, outputLength);
  call.handedOver = *output;
  CryRecorder::get().calls.push_back(call);
  return call.result;
}

extern "C" void CRY_Free(char *buffer) {
  CryRecorder::get().freed.push_back(buffer);
  if (buffer == testing_support::g_bogus)
    return; // recorded as the fault it is; releasing it would crash
  auto &mine = testing_support::g_scriptedBuffers;
  const auto at = std::find(mine.begin(), mine.end(), buffer);
  // A scripted buffer came from malloc here and must go back to free; it leaves the list so that
  // reset does not free it again.
  if (at != mine.end()) {
    free(buffer);
    mine.erase(at);
    return;
  }
  testing_support::next<decltype(&CRY_Free)>("CRY_Free")(buffer);
}
