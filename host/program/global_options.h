/*
 * The command line before the command: moncli [global options] COMMAND
 * [ARGS].  Options take their value as "--name VALUE" or "--name=VALUE";
 * the first word that is no option is the command, and everything after it
 * belongs to the command.
 */
#ifndef MONCLI_GLOBAL_OPTIONS_H
#define MONCLI_GLOBAL_OPTIONS_H

#include <string>
#include <vector>

#include "output_options.h"
#include "settings.h"

namespace moncli {

struct GlobalOptions {
  Settings settings;
  OutputOptions output;
  bool help = false;
  bool version = false;
  std::string trace;    // trace settings for the facility; empty: as the environment says
  int commandIndex = 0; // index of COMMAND in argv; 0 when there is none
};

// Reads the options, the environment and the defaults.  False, with problem
// set, for a bad option or value.
bool parseGlobalOptions(int argc, char **argv, GlobalOptions &options, std::string &problem);

// The usage text of the global options, for --help, made from the table of
// options in global_options.cpp.
std::string globalOptionsUsage();

// Each option's name and its environment variable (null when it has none),
// in the order of the help text; with its short name, the name of its value
// (null for a flag) and its help, for completion and the manual page.
struct GlobalOptionNames {
  const char *name;
  const char *variable;
  const char *shortName = nullptr;
  const char *valueName = nullptr;
  const char *help = nullptr;
};
std::vector<GlobalOptionNames> globalOptionNames();

} // namespace moncli

#endif
