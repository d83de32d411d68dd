// monhub completion: a completion script made from the table of commands
// and their help texts (serve's and query's options come from the table of
// serve_options.cpp through their help).
#include <cstdio>

#include "command_line.h"
#include "commands.h"
#include "completion_script.h"
#include "exit_codes.h"

namespace monhub {

const char kCompletionHelp[] =
    "usage: monhub completion bash|zsh|fish\n\n"
    "Prints a completion script for the shell, for monhub's commands, their\n"
    "subcommands and options, and the files they take:\n"
    "  source <(monhub completion bash)      # bash, zsh (after compinit)\n"
    "  monhub completion fish | source       # fish\n";

int runCompletion(const Args &args) {
  CommandLine line(args, {});
  line.expectPositionals({"SHELL"});
  const std::optional<completion::Shell> shell = completion::shellNamed(line.positional(0));
  if (!shell)
    throw UsageError("\"" + line.positional(0) + "\" is none of " + completion::shellNames());
  completion::Program program;
  program.name = "monhub";
  // main reads these before any command.
  program.options.push_back({{"--help", "-h"}, completion::ValueKind::None, "the overview"});
  program.options.push_back({{"--version"}, completion::ValueKind::None, "monhub's version"});
  for (const CommandEntry &command : commandTable())
    program.commands.push_back(
        completion::commandFromHelp("monhub", command.name, command.summary, command.help()));
  const std::string script = completion::completionScript(program, *shell);
  std::fwrite(script.data(), 1, script.size(), stdout);
  return kExitOk;
}

} // namespace monhub
