/*
 * Choice of the trace file.
 */
#include "log_location.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace ras1 {
namespace {

const char kStateFile[] = "/moncli/trace.log";

bool isSet(const char *value) { return value != nullptr && value[0] != '\0'; }

// HOME is the user's choice; the password database is the fallback for the
// rare process that runs without it.
std::string homeFolder(const std::function<const char *(const char *)> &lookup) {
  if (const char *home = lookup("HOME"); isSet(home))
    return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd *found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      isSet(found->pw_dir))
    return found->pw_dir;
  return {};
}

} // namespace

LogLocation findLogLocation(const std::function<const char *(const char *)> &lookup) {
  if (const char *file = lookup("RAS1_TRACE_FILE"); isSet(file))
    return {file, false, {}};
  // A relative XDG_STATE_HOME is invalid and ignored, as the base-directory
  // rules require.
  if (const char *state = lookup("XDG_STATE_HOME"); isSet(state) && state[0] == '/')
    return {std::string(state) + kStateFile, true, {}};
  const std::string home = homeFolder(lookup);
  if (home.empty())
    return {{}, false, "neither RAS1_TRACE_FILE, XDG_STATE_HOME nor HOME is set"};
  return {home + "/.local/state" + kStateFile, true, {}};
}

} // namespace ras1
