// The host's settings and where its files live (see settings.h).
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace moncli {
namespace {

// An empty HOME counts as unset, and then the password database entry of the real user decides.
std::string homeDirectory() {
  if (const auto home = environmentValue("HOME"))
    return *home;
  const passwd *entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// An XDG base directory: the variable when it holds an absolute path, else
// fallback below the home directory.
std::string xdgDirectory(const char *variable, const char *fallback) {
  const auto value = environmentValue(variable);
  // environmentValue gives no empty string, so there is a first character to test.
  if (value && (*value)[0] == '/')
    return *value;
  return homeDirectory() + "/" + fallback;
}

} // namespace

std::optional<std::string> environmentValue(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

std::string executableDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so the string below is built from the n bytes it reports.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return "";
  std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "" : exe.substr(0, slash);
}

std::string configDirectory() { return xdgDirectory("XDG_CONFIG_HOME", ".config") + "/moncli"; }

std::string defaultDatabasePath() {
  return xdgDirectory("XDG_DATA_HOME", ".local/share") + "/moncli/hub.db";
}

// Without a colon, find gives npos and substr takes the whole rest as the last part. Empty parts
// are dropped, so "a::" gives just "a".
std::vector<std::string> splitPath(std::string_view list) {
  std::vector<std::string> parts;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view part = list.substr(0, colon);
    if (!part.empty())
      parts.emplace_back(part);
    if (colon == std::string_view::npos)
      break;
    list.remove_prefix(colon + 1);
  }
  return parts;
}

std::optional<long> parseSeconds(std::string_view text) {
  const std::string copy(text);
  if (copy.empty())
    return std::nullopt;
  char *end = nullptr;
  errno = 0;
  const double seconds = std::strtod(copy.c_str(), &end);
  // errno is cleared beforehand because strtod reports a range error only through it. NaN would
  // pass both range comparisons, hence isfinite. The lower bound keeps the result at 1 ms or more;
  // "2.5" gives 2500.
  if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0.001 || seconds > 86400)
    return std::nullopt;
  return static_cast<long>(std::llround(seconds * 1000));
}

std::optional<std::size_t> parseByteSize(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  std::size_t shift = 0;
  switch (text.back()) {
  case 'K':
  case 'k':
    shift = 10;
    break;
  case 'M':
  case 'm':
    shift = 20;
    break;
  case 'G':
  case 'g':
    shift = 30;
    break;
  default:
    break;
  }
  if (shift != 0)
    text.remove_suffix(1);
  // A lone suffix such as "K" is empty by now. Twelve digits stay below 2^40, so the loop cannot
  // overflow a 64-bit size_t.
  if (text.empty() || text.size() > 12)
    return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  // Refuses what the shift would push out of size_t: with 64 bits and G the largest value is
  // 17179869183. "64K" passes and gives 64 << 10 = 65536.
  if (value == 0 || value > (SIZE_MAX >> shift))
    return std::nullopt;
  return value << shift;
}

} // namespace moncli
