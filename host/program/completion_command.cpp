// moncli completion (see completion_command.h).
#include "completion_command.h"

#include <string>

#include "bfh_registry.h"
#include "completion_script.h"
#include "global_options.h"
#include "message_catalog.h"
#include "moncli_exit_codes.h"
#include "output_stream.h"
#include "problem_report.h"

namespace moncli {
namespace {

// Gathers the global options, the builtins and the visible plug-in commands into one model, from
// which the script for the named shell is written. Builtins must enter the model before the
// plug-in commands, because the test for a taken name looks at what the model already holds. Help
// texts for plug-in commands come from a catalogue, and a missing one becomes an empty string, so
// the command is still offered.
std::string helpText(const std::string &key) {
  const Catalogue *help = catalogues().get("moncli_help.xml");
  const std::string *text = help ? help->find(key) : nullptr;
  return text ? *text : "";
}

} // namespace

completion::Program completionModel(const std::vector<BuiltinHelp> &builtins) {
  completion::Program program;
  program.name = "moncli";
  for (const GlobalOptionNames &option : globalOptionNames()) {
    completion::Option entry;
    entry.names.push_back(option.name);
    if (option.shortName)
      entry.names.push_back(option.shortName);
    // A null valueName marks an option without a value, so nothing is to be completed after it.
    entry.value = option.valueName ? completion::valueKindNamed(option.valueName)
                                   : completion::ValueKind::None;
    entry.help = option.help ? option.help : "";
    program.options.push_back(entry);
  }
  for (const BuiltinHelp &builtin : builtins)
    program.commands.push_back(
        completion::commandFromHelp("moncli", builtin.name, builtin.summary, builtin.usage));
  for (const bfh::RegisteredCommand &command : bfh::registeredCommands()) {
    // The help overview lists hidden commands with a note; here they are left out.
    if (command.hiddenBy != nullptr)
      continue;
    const std::string name = command.commandName;
    bool builtin = false;
    // The search covers plug-in commands added earlier in this loop as well, so a name enters the
    // model once.
    for (const completion::Command &known : program.commands)
      builtin = builtin || known.name == name;
    if (builtin) // a builtin wins over a plug-in command of its name
      continue;
    program.commands.push_back(completion::commandFromHelp(
        "moncli", name, helpText(name + ".summary"), helpText(name + ".usage")));
  }
  return program;
}

int runCompletion(const std::vector<BuiltinHelp> &builtins, int argc, char **argv) {
  // Exactly one word must follow the command's name. With none or several, shell stays empty just
  // as for an unknown name, and all these cases share the usage error below.
  const std::optional<completion::Shell> shell =
      argc == 2 ? completion::shellNamed(argv[1]) : std::nullopt;
  if (!shell) {
    reportProblem(std::string("completion: name one shell: moncli completion ") +
                  completion::shellNames() +
                  (argc >= 2 ? " (not \"" + printable(argv[1]) + "\")" : std::string()));
    return kExitUsage;
  }
  standardOutput().write(completion::completionScript(completionModel(builtins), *shell));
  return kExitOk;
}

} // namespace moncli
