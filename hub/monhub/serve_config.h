/*
 * monhub serve's configuration file: every serve option as
 * "name = value" (the option's long name without its dashes), and the
 * store as "store = DB", so that a service needs no argument.
 *
 *   # /etc/monhub/monhub.conf
 *   store = /var/lib/monhub/hub.db
 *   listen = 127.0.0.1:1920
 *   max-connections = 128
 *
 * It is the file of --config FILE, else the default one
 * (defaultServeConfigPath()) when it exists.  An option on the command
 * line overrides the file, and a store argument its store.  The file is
 * refused when anyone but its owner (root or the user running monhub) can
 * write it or its directory, since it decides what the hub serves and to
 * whom; a key that names no option is refused with the file and line.
 */
#ifndef MONHUB_SERVE_CONFIG_H
#define MONHUB_SERVE_CONFIG_H

#include <string>
#include <vector>

#include "command_line.h"

namespace monhub {

// The configuration file read when --config is not given: the one the
// monhub package installs, unless the build sets MONHUB_DEFAULT_CONFIG.
std::string defaultServeConfigPath();

// The file read for line: --config's, the default one when it exists, or
// "" for none.
std::string serveConfigPathOf(const CommandLine &line);

// Adds the entries of path to line, under what the command line gave:
// optionNames are the keys it may hold besides "store".  Throws UsageError
// naming the file (and the line) for a file that is missing, cannot be
// read or trusted, or holds a line or key it must not.  Returns where
// ("FILE:LINE") the store was taken from, or "" when line gave it.
std::string readServeConfig(const std::string &path, const std::vector<std::string> &optionNames,
                            CommandLine &line);

} // namespace monhub

#endif
