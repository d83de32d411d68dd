/*
 * The configuration file: the user's defaults for the global options, in
 * $XDG_CONFIG_HOME/moncli/config (else ~/.config/moncli/config).
 *
 *   # comments on lines of their own
 *   hub = https://hub.example.net:7443
 *   output = csv
 *   no-headers = yes
 *
 * One "key = value" a line (key_value_file.h); the key is an option's long name without its
 * dashes, the value as the option would take it (in double quotes when it
 * begins or ends with blanks).  Which keys exist is the table of options
 * (global_options.cpp), which also checks the values.
 *
 * The file can point moncli at plug-in directories and at a hub, so it is
 * read only when it is the user's own and no one else can write it or the
 * directory it lies in (filetrust); otherwise moncli refuses to run.
 */
#ifndef MONCLI_CONFIG_FILE_H
#define MONCLI_CONFIG_FILE_H

#include <string>
#include <vector>

#include "key_value_file.h"

namespace moncli {

using ConfigEntry = configfile::Entry;

// configDirectory() + "/config".
std::string configFilePath();

// Reads the file's entries.  A file that does not exist holds none.  False,
// with problem set (naming the file, and the line where there is one), for
// a file that cannot be read or trusted, or a line that is no "key = value".
bool readConfigFile(const std::string &path, std::vector<ConfigEntry> &entries,
                    std::string &problem);

} // namespace moncli

#endif
