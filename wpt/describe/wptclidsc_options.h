/*
 * The command line of describesystem:
 *
 *   moncli describesystem -m NAME [-d COMMANDCODE]
 *
 * -m has the long name --managed-system, -d the long name --deploy-command;
 * option names are matched without regard to case.  The host hands the
 * command its line from the program's name on (entry 0 "moncli", entry 1
 * the command), which is where the utility's option lookup starts looking.
 */
#ifndef WPT_DESCRIBE_WPTCLIDSC_OPTIONS_H
#define WPT_DESCRIBE_WPTCLIDSC_OPTIONS_H

#include <string>

#include "wptclireqbuf.h"

namespace dsc {

struct DescribeOptions {
  std::string managedSystem;
  std::string commandCode; // empty without -d
  bool deploymentResults() const { return !commandCode.empty(); }
};

// Reads and checks the command line.  False, with the message reference to
// leave for the user in reference, when it cannot be run: an argument that
// is no option or an option's value, an option without its value, no
// managed system, a name the agent information record cannot hold, a
// command code that is not a decimal number.
bool readOptions(int argc, char **argv, DescribeOptions &options, wpt::RequestText &reference);

} // namespace dsc

#endif
