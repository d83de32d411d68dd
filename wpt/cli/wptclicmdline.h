/*
 * The check of a command's line against the options it declares, for every
 * command plug-in.
 *
 * The utility's option lookup (getCmdLineArgs) hands back the values of the
 * names it is asked for and passes over everything else in silence, so a
 * misspelt option or a stray second value would change nothing and say
 * nothing.  A command declares its options once, as a table, and checks its
 * line with checkCommandLine before it looks up any value.  moncli checks
 * the line against the command's usage before it runs the command; this
 * check is the command's own, for any host.
 *
 * The command's line is as the host hands it: entry 0 the program, entry 1
 * the command, its arguments from entry 2 on.  Option names match without
 * regard to case, as the lookup matches them.
 */
#ifndef WPT_CLI_WPTCLICMDLINE_H
#define WPT_CLI_WPTCLICMDLINE_H

#include <stddef.h>

#include "wptclireqbuf.h"

namespace wpt {

struct CommandOption {
  const char *shortName; // "-m", or null
  const char *longName;  // "--managed-system", or null
  bool takesValue;
};

// The command's message ids for what the check finds; each takes the entry
// as its insert.
struct CommandLineMessages {
  const char *unexpectedArgument; // an entry that is no option and no option's value
  const char *optionWithoutValue; // an option that takes a value, last or before another option
};

// True when every entry from argv[2] on is a declared option or the value
// right after an option that takes one (a value may not begin with '-').
// Otherwise false, with the message reference in reference: the message id
// with the entry as insert, or without it when the entry would not fit the
// request buffer.  Nothing is written to the request buffer.
bool checkCommandLine(int argc, char **argv, const CommandOption *options, size_t optionCount,
                      const CommandLineMessages &messages, RequestText &reference);

// The declared option named by entry, or null.
const CommandOption *declaredOption(const char *entry, const CommandOption *options,
                                    size_t optionCount);

} // namespace wpt

#endif
