/*
 * The host's settings: global options, else environment variables, else
 * defaults.  Which option and variable sets which setting is the table of
 * options in global_options.cpp.
 */
#ifndef MONCLI_SETTINGS_H
#define MONCLI_SETTINGS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moncli {

// A directory searched for plug-ins.  A shared one (the build tree's lib/,
// where the support libraries live too) may hold libraries that are not
// plug-ins; in any other, such a library is reported.
struct PluginDirectory {
  std::string path;
  bool shared = false;
};

struct Settings {
  std::string hubUrl; // empty: the embedded hub
  std::string databasePath;
  bool databaseChosen = false; // --db or MONCLI_DB: the embedded hub over a login's current hub
  std::vector<PluginDirectory> pluginDirectories; // in search order
  std::vector<std::string> resourceDirectories;   // in search order
  long connectTimeoutMs = 10'000;
  long totalTimeoutMs = 60'000;
  std::size_t maxAnswerBytes = std::size_t{512} << 20;
  std::string caCertificates;
  int retries = 2; // further rounds of a query that every hub answered 503
};

// The directory of the running executable ("" when it cannot be told).
std::string executableDirectory();

// $XDG_CONFIG_HOME/moncli, else ~/.config/moncli (relative XDG values are
// ignored, as the XDG rules say).
std::string configDirectory();
// $XDG_DATA_HOME/moncli/hub.db, else ~/.local/share/moncli/hub.db.
std::string defaultDatabasePath();

// The value of an environment variable, or nothing when unset or empty.
std::optional<std::string> environmentValue(const char *name);

// "a:b::c" -> {"a", "b", "c"}.
std::vector<std::string> splitPath(std::string_view list);

// Seconds as "10" or "2.5" -> milliseconds; nothing for other texts or
// values outside 0.001 .. 86400.
std::optional<long> parseSeconds(std::string_view text);
// "1024", "64K", "512M", "1G" -> bytes; nothing for other texts or 0.
std::optional<std::size_t> parseByteSize(std::string_view text);

} // namespace moncli

#endif
