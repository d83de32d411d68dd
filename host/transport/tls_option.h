/*
 * --cacert FILE after a builtin command's name (login, logout): the
 * commands that read their own words take the option that they need to
 * reach an https hub as the global one, so that it is accepted wherever
 * --hub is.
 */
#ifndef MONCLI_TLS_OPTION_H
#define MONCLI_TLS_OPTION_H

#include <string>

namespace moncli {

// True when argv[i] (word) is "--cacert FILE" or "--cacert=FILE": file is
// set and i left on the option's last word.
bool takeCaCertificateOption(const std::string &word, int &i, int argc, char **argv,
                             std::string &file);

} // namespace moncli

#endif
