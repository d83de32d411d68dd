/*
 * What every fuzz target needs: the input as a terminated text, a way to
 * stop with a clear reason when a property does not hold, and scratch
 * directories that go away with the process.
 *
 * A failed property aborts, so that libFuzzer keeps the input that broke it
 * exactly as it keeps one that crashed.
 */
#ifndef FUZZ_SUPPORT_FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// The input as text.  The services under test take NUL-terminated texts, so
// c_str() ends where the first NUL of the input is, as it would for a caller.
inline std::string textOf(const uint8_t *data, std::size_t size) {
  return std::string(reinterpret_cast<const char *>(data), size);
}

// Stops the run: reports what did not hold and aborts.  The report goes
// where the sanitizers write theirs, which is the fuzzer's log also when
// -close_fd_mask has closed standard error.
[[noreturn]] void propertyFailed(const char *target, const std::string &what);

// Stops the run when the target cannot be set up.
[[noreturn]] void setupFailed(const std::string &what);

// Aborts with what when condition is false.  A macro, so that the message is
// only put together for a failure: the checks run on every input.
#define FUZZ_REQUIRE(condition, target, what)                                                      \
  do {                                                                                             \
    if (!(condition))                                                                              \
      ::fuzzing::propertyFailed((target), (what));                                                 \
  } while (0)

// Sends the process's standard output to /dev/null: the services under test
// print tables and messages that nobody reads.
void discardStandardOutput();

// A new private directory under $TMPDIR (or /tmp), removed with everything in
// it when the process exits normally.
std::string makeScratchDirectory(const char *prefix);

// Writes contents to path (mode 0600); aborts when that fails.
void writeFileOrDie(const std::string &path, std::string_view contents);

// The directory of the host's message and resource files in the build tree.
const char *resourceDirectory();

} // namespace fuzzing

#endif
