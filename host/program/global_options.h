/*
 * The command line: moncli [global options] COMMAND [ARGS].
 *
 * A global option may stand anywhere before "--", before or after the
 * command; options take their value as "--name VALUE", "--name=VALUE" or
 * "-o VALUE" or "-o=VALUE".  The first word that is no global option is the command, and
 * every other word (and each after "--") belongs to the command, which
 * checks it against its usage (command_usage.h).  A word before the command
 * that looks like an option but is no global one is refused.
 *
 * Each option's value comes from the command line, else its environment
 * variable, else the configuration file (config_file.h), else its default.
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
  std::string trace;                       // trace settings; empty: as the environment says
  std::string command;                     // empty when there is none
  std::vector<std::string> commandWords;   // the words after the command that are its own
  std::vector<std::string> fromConfigFile; // the options ("--sort-by") the file set
};

// Reads the command line, the environment, the configuration file and the
// defaults.  False, with problem set, for a bad option or value, an unknown
// option or key, or a configuration file that cannot be read or trusted.
bool parseGlobalOptions(int argc, char **argv, GlobalOptions &options, std::string &problem);

// The usage text of the global options, for --help, made from the table of
// options in global_options.cpp.
std::string globalOptionsUsage();

// Each option as the table has it, in the order of the help text, for the
// help, the docs and the shell completion.
struct GlobalOptionNames {
  const char *name;      // "--output"
  const char *variable;  // or null
  const char *shortName; // "-o", or null
  const char *valueName; // "FORMAT"; null for an option without a value
  const char *help;
  bool configurable; // settable in the configuration file, under name without "--"
};
std::vector<GlobalOptionNames> globalOptionNames();

// Every name and short name of the global options, for "did you mean".
std::vector<std::string> globalOptionWords();

} // namespace moncli

#endif
