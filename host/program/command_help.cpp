// Help texts (see command_help.h).
#include "command_help.h"

#include <algorithm>
#include <cstring>

#include "bfh_registry.h"
#include "global_options.h"
#include "message_catalog.h"
#include "output_stream.h"

namespace moncli {
namespace {

// Prints help from two sources: the table of builtins, which carries its own texts, and a
// catalogue looked up by command name for plug-in commands. The list of all commands marks hidden
// ones, while help for a single command tries the builtins first and so shows the builtin when a
// name is in both. A missing catalogue or text is no failure; each caller puts something in its
// place or leaves the part out.
const char kHelpFile[] = "moncli_help.xml";

} // namespace

std::string pluginHelpText(const std::string &command, const char *part) {
  const Catalogue *help = catalogues().get(kHelpFile);
  // For "listnodes" and "usage" the key is "listnodes.usage". A missing file and a missing key
  // both end as "", so callers need only one test.
  const std::string *text = help ? help->find(command + "." + part) : nullptr;
  return text ? *text : "";
}

void printOverview(const std::vector<BuiltinHelp> &builtins) {
  OutputStream &out = standardOutput();
  out.write("usage: moncli [global options] COMMAND [ARGS]\n\n");
  out.write(globalOptionsUsage());
  out.write("\nCommands:\n");
  // Builtins and plug-in commands are both measured before any line is written, so that the
  // summaries share one column.
  std::size_t width = 0;
  for (const BuiltinHelp &builtin : builtins)
    width = std::max(width, std::strlen(builtin.name));
  const std::vector<bfh::RegisteredCommand> commands = bfh::registeredCommands();
  for (const bfh::RegisteredCommand &command : commands)
    width = std::max(width, std::strlen(command.commandName));
  auto line = [&](const std::string &name, const std::string &summary) {
    // The subtraction is unsigned, so a name must not be longer than width. With a longest name of
    // 10, a name of 5 gets 7 blanks and the longest gets 2.
    out.write("  " + name + std::string(width + 2 - name.size(), ' ') + summary + "\n");
  };
  for (const BuiltinHelp &builtin : builtins)
    line(builtin.name, builtin.summary);
  for (const bfh::RegisteredCommand &command : commands) {
    std::string summary = pluginHelpText(command.commandName, "summary");
    if (summary.empty())
      summary = "(no help text)";
    summary += std::string(" [module ") + command.moduleName + "]";
    if (command.hiddenBy != nullptr)
      summary += std::string(" (hidden by module ") + command.hiddenBy + ")";
    line(command.commandName, summary);
  }
  if (commands.empty())
    out.write("  (no plug-in commands were loaded)\n");
  out.write("\nmoncli COMMAND --help (or -h) shows a command's usage.\n");
}

bool printCommandHelp(const std::string &name, const std::vector<BuiltinHelp> &builtins) {
  OutputStream &out = standardOutput();
  for (const BuiltinHelp &builtin : builtins) {
    if (name == builtin.name) {
      out.write(std::string("usage: ") + builtin.usage + "\n\n" + builtin.summary + "\n");
      return true;
    }
  }
  // Being registered decides whether the command exists, not having a help text: without one, the
  // usage line shows just its name.
  if (bfh::findCommand(name.c_str()) == nullptr)
    return false;
  const std::string usage = pluginHelpText(name, "usage");
  const std::string summary = pluginHelpText(name, "summary");
  out.write("usage: moncli [global options] " + (usage.empty() ? name : usage) + "\n");
  if (!summary.empty())
    out.write("\n" + summary + "\n");
  return true;
}

} // namespace moncli
