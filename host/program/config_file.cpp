// The configuration file (see config_file.h).
#include "config_file.h"

#include "file_trust.h"
#include "settings.h"

namespace moncli {
namespace {

// The user's own; others may read it (it holds no secret) but not write it.
constexpr configfile::Trust kConfigTrust{{false, true}, filetrust::kOwnDirectory};

} // namespace

std::string configFilePath() { return configDirectory() + "/config"; }

bool readConfigFile(const std::string &path, std::vector<ConfigEntry> &entries,
                    std::string &problem) {
  return configfile::readKeyValueFile(path, kConfigTrust, configfile::WhenMissing::kNoEntries,
                                      entries, problem);
}

} // namespace moncli
