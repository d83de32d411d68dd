/*
 * moncli --help, moncli help [COMMAND] and moncli COMMAND --help.
 *
 * Summaries and usage of commands come from the host's file moncli_help.xml
 * (keys "NAME.summary" and "NAME.usage"), so a plug-in's command gets its
 * help text without a new host.
 */
#ifndef MONCLI_COMMAND_HELP_H
#define MONCLI_COMMAND_HELP_H

#include <string>
#include <vector>

namespace moncli {

struct BuiltinHelp {
  const char *name;
  const char *usage;
  const char *summary;
};

// The overview: usage, global options, the builtin and registered commands.
void printOverview(const std::vector<BuiltinHelp> &builtins);
// The "NAME.PART" text of moncli_help.xml for a plug-in command (PART
// "summary", "usage" or "table"), or "" when the file has none.
std::string pluginHelpText(const std::string &command, const char *part);

// One command's help; false when no builtin or registered command has that name.
bool printCommandHelp(const std::string &name, const std::vector<BuiltinHelp> &builtins);

} // namespace moncli

#endif
