// monhub serve's configuration file (see serve_config.h).
#include "serve_config.h"

#include <algorithm>
#include <map>

#include <sys/stat.h>

#include "did_you_mean.h"
#include "key_value_file.h"

#ifndef MONHUB_DEFAULT_CONFIG
#error "MONHUB_DEFAULT_CONFIG is set by hub/monhub/CMakeLists.txt"
#endif

namespace monhub {
namespace {

// Root's (as installed in /etc) or the hub's own user's; readable by
// others, who learn nothing secret from it (a store's password is never
// in its text: store_address.h), but writable by no one else.
constexpr configfile::Trust kServeConfigTrust{filetrust::kInstalledCode, filetrust::kInstalledCode};

// Keys that are options of the command line only.
bool commandLineOnly(const std::string &name) { return name == "config"; }

} // namespace

std::string defaultServeConfigPath() { return MONHUB_DEFAULT_CONFIG; }

std::string serveConfigPathOf(const CommandLine &line) {
  if (auto given = line.option("config")) {
    if (given->empty())
      throw UsageError("--config needs a file name");
    return *given;
  }
  struct stat info;
  const std::string path = defaultServeConfigPath();
  return lstat(path.c_str(), &info) == 0 ? path : "";
}

std::string readServeConfig(const std::string &path, const std::vector<std::string> &optionNames,
                            CommandLine &line) {
  std::vector<configfile::Entry> entries;
  std::string problem;
  if (!configfile::readKeyValueFile(path, kServeConfigTrust, configfile::WhenMissing::kRefuse,
                                    entries, problem))
    throw UsageError(problem);

  std::vector<std::string> keys;
  std::copy_if(optionNames.begin(), optionNames.end(), std::back_inserter(keys),
               [](const std::string &name) { return !commandLineOnly(name); });
  keys.emplace_back("store");

  std::string storeWhere;
  std::map<std::string, std::string> seen; // key -> where
  for (const configfile::Entry &entry : entries) {
    if (std::find(keys.begin(), keys.end(), entry.key) == keys.end())
      throw UsageError(entry.where + ": unknown key \"" + entry.key + "\"" +
                       textmatch::didYouMean(entry.key, keys) +
                       (commandLineOnly(entry.key)
                            ? " (--" + entry.key + " is given on the command line only)"
                            : ""));
    auto [first, fresh] = seen.emplace(entry.key, entry.where);
    if (!fresh)
      throw UsageError(entry.where + ": \"" + entry.key + "\" is set twice (first at " +
                       first->second + ")");
    if (entry.key == "store") {
      if (entry.value.empty())
        throw UsageError(entry.where + ": \"store\" needs a value");
      if (line.positionalCount() == 0) {
        line.addPositionalFromFile(entry.value);
        storeWhere = entry.where;
      }
      continue;
    }
    line.setFromFile(entry.key, entry.value, entry.where);
  }
  return storeWhere;
}

} // namespace monhub
