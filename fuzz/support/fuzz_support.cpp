// Helpers shared by the fuzz targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fuzzing {
namespace {

// Never destroyed: the exit handler that removes the directories may run
// after the static objects are gone.
std::vector<std::string> &scratchDirectories() {
  static auto *directories = new std::vector<std::string>;
  return *directories;
}

void removeScratchDirectories() {
  for (const std::string &directory : scratchDirectories()) {
    // The error_code overload keeps a failed removal from throwing out of the exit handler, which
    // would end in std::terminate; the loop goes on to the next directory.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

} // namespace

void propertyFailed(const char *target, const std::string &what) {
  const std::string report = std::string("fuzz: ") + target + ": property violated: " + what;
  __sanitizer_report_error_summary(report.c_str());
  // abort runs no atexit handlers, so the scratch directories of a failed run stay on disk.
  std::abort();
}

void setupFailed(const std::string &what) {
  __sanitizer_report_error_summary(("fuzz: cannot set up the target: " + what).c_str());
  std::abort();
}

void discardStandardOutput() {
  // Text still buffered in stdout would otherwise follow the descriptor to /dev/null.
  std::fflush(stdout);
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
    setupFailed("cannot send standard output to /dev/null");
  close(null);
}

std::string makeScratchDirectory(const char *prefix) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
  // mkdtemp replaces the six X characters in place, so from here on pattern holds the real path.
  // With TMPDIR unset or empty, the prefix "hub" starts as /tmp/hub.XXXXXX.
  if (mkdtemp(pattern.data()) == nullptr)
    setupFailed("cannot make a scratch directory " + pattern);
  static std::once_flag registered;
  // One handler serves every directory, since it walks the whole list at exit.
  std::call_once(registered, [] { std::atexit(removeScratchDirectories); });
  scratchDirectories().push_back(pattern);
  return pattern;
}

void writeFileOrDie(const std::string &path, std::string_view contents) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  // write may take only part: if 4 of 10 bytes go out, the next pass offers the other 6. Empty
  // contents skip the loop and leave an empty file.
  while (written && !contents.empty()) {
    const ssize_t n = write(fd, contents.data(), contents.size());
    written = n > 0;
    if (written)
      contents.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a write error that came late, so its result counts too.
  if (fd >= 0 && close(fd) != 0)
    written = false;
  if (!written)
    setupFailed("cannot write " + path);
}

const char *resourceDirectory() { return FUZZ_RESOURCE_DIR; }

} // namespace fuzzing
