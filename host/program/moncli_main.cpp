/*
 * moncli: the command-line host.
 *
 *   moncli [global options] COMMAND [ARGS]
 *
 * One table binds the builtin commands to their routines; every other
 * command comes from a plug-in and runs through the one request-cycle
 * dispatcher below, which also turns the command's result and what it left
 * in the request buffer into the user's message and the exit status, and
 * checks that the output was written.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bfh_registry.h"
#include "builtin_commands.h"
#include "command_help.h"
#include "command_tables.h"
#include "command_usage.h"
#include "completion_command.h"
#include "current_hub.h"
#include "did_you_mean.h"
#include "global_options.h"
#include "hub_connection.h"
#include "message_catalog.h"
#include "message_display.h"
#include "moncli_exit_codes.h"
#include "output_options.h"
#include "output_stream.h"
#include "plugin_loader.h"
#include "problem_report.h"
#include "ras1_config.h"
#include "request_cycle.h"
#include "sort_by_check.h"
#include "version_report.h"
#include "watch_loop.h"

namespace moncli {

using textmatch::didYouMean;

namespace {

struct Builtin {
  BuiltinHelp help;
  int (*run)(const Settings &settings, int argc, char **argv);
};

const char kHelpUsage[] = "moncli help [COMMAND]";

// The builtin commands.  A plug-in command of the same name is never run.
const Builtin kBuiltins[] = {
    {{"login", "moncli login [--hub URL] --user NAME [--password-stdin] [--cacert FILE]",
      "Log in to a remote hub and make it the current one; the password is read without echo, or "
      "from standard input."},
     runLogin},
    {{"logout", "moncli logout [--hub URL | --all] [--force] [--cacert FILE]",
      "End the current (or the named) hub's session at the hub, then forget its token."},
     runLogout},
    {{"status", "moncli status [-o table|json]",
      "Show the current hub, the session's user and expiry, and whether the hub accepts it."},
     runStatus},
    {{"whoami", "moncli whoami [-o table|json]", "The same as status."}, runStatus},
};

std::vector<BuiltinHelp> builtinHelp() {
  std::vector<BuiltinHelp> help;
  for (const Builtin &builtin : kBuiltins)
    help.push_back(builtin.help);
  help.push_back({"help", kHelpUsage, "Show this overview, or a command's usage."});
  help.push_back({"completion", "moncli completion bash|zsh|fish",
                  "Print a completion script for the shell: source <(moncli completion bash)."});
  return help;
}

// Every command's name, builtin and loaded, for "did you mean".
std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  for (const BuiltinHelp &builtin : builtinHelp())
    names.push_back(builtin.name);
  for (const bfh::RegisteredCommand &command : bfh::registeredCommands())
    names.push_back(command.commandName);
  return names;
}

// Flushes standard output; the exit status, or kExitOutputFailed.
int finish(int status) {
  OutputStream &out = standardOutput();
  if (!out.flush()) {
    reportProblem("cannot write the output: " + out.errorText());
    return kExitOutputFailed;
  }
  return status;
}

// The words as a command's argv: its name first, then the words, then null.
// The pointers live as long as words.
std::vector<char *> argvOf(std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// A command's own status: its result as it stands, CLI_STATUS_USAGE (a
// command line it cannot run) included; anything else outside 0-63 breaks
// the cycle.
bool isCommandStatus(int result) {
  return (result >= 0 && result <= 63) || result == CLI_STATUS_USAGE;
}

// Set once a plug-in command has run: only then have traced routines run
// that trace items could have matched.
bool g_commandRan = false;

// Runs a plug-in command through the request cycle.
int dispatch(CNT1_CommandEntry entry, Settings settings, int argc, char **argv) {
  g_commandRan = true;
  std::string problem;
  if (!applyCurrentHub(settings, problem)) {
    reportProblem(problem);
    return kExitNotAuthorised;
  }
  std::unique_ptr<HubConnection> hub =
      settings.hubUrl.empty() ? makeEmbeddedHub(settings) : makeRemoteHub(settings);
  setActiveHub(hub.get());
  beginCommandRun();
  const CycleOutcome outcome = runRequestCycle(entry, argc, argv, *hub);
  setActiveHub(nullptr);
  if (!outcome.broken.empty()) {
    reportProblem(std::string(argv[1]) + ": " + outcome.broken);
    reportNotes();
    return kExitCycleBroken;
  }
  // A hub that the command found unusable (no embedded database) is the
  // host's to explain, in place of what the command made of it.
  std::string unusable;
  if (const int status = hub->unusable(unusable); status != 0) {
    reportProblem(unusable);
    return status;
  }
  showMessageReference(outcome.message);
  reportNotes();
  if (headingOptionRefused())
    return kExitUsage;
  if (!isCommandStatus(outcome.result)) {
    reportProblem(std::string(argv[1]) + ": the command ended with the unknown status " +
                  std::to_string(outcome.result));
    return kExitCycleBroken;
  }
  if (outcome.result == CLI_STATUS_OK &&
      !finishCommandTables(standardOutput(), argv[1], outputOptions(), problem)) {
    reportProblem(problem);
    return kExitUsage;
  }
  return outcome.result;
}

// The command's words checked against its usage line; false (reported)
// when the usage does not declare one of them.
bool checkWords(const std::string &command, const std::string &usage,
                const std::vector<std::string> &words, std::vector<std::string> &checked) {
  std::string problem;
  if (checkCommandWords(command, parseCommandUsage(usage), words, globalOptionWords(), checked,
                        problem))
    return true;
  reportProblem(problem);
  return false;
}

int runBuiltin(const Builtin &builtin, const GlobalOptions &options) {
  std::string problem;
  if (!checkTableOptionsApply(options.command, outputOptions(), problem)) {
    reportProblem(problem);
    return kExitUsage;
  }
  std::vector<std::string> words{options.command};
  if (!checkWords(options.command, builtin.help.usage, options.commandWords, words))
    return kExitUsage;
  std::vector<char *> argv = argvOf(words);
  return builtin.run(options.settings, static_cast<int>(words.size()), argv.data());
}

// moncli --help, moncli help [COMMAND], moncli COMMAND --help (or -h).
int showHelp(const GlobalOptions &options, const PluginLoad &load) {
  const bool helpCommand = options.command == "help";
  std::vector<std::string> words;
  if (helpCommand && !checkWords("help", kHelpUsage, options.commandWords, words))
    return kExitUsage;
  const std::string topic = !helpCommand ? options.command : words.empty() ? "" : words[0];
  if (topic.empty()) {
    printOverview(builtinHelp());
    return kExitOk;
  }
  if (printCommandHelp(topic, builtinHelp()))
    return kExitOk;
  reportProblem("unknown command \"" + printable(topic) + "\"" + didYouMean(topic, commandNames()) +
                " (see moncli --help)");
  return load.problems.empty() ? kExitUsage : kExitPluginLoading;
}

// A command no builtin and no plug-in has.
int unknownCommand(const std::string &command, const PluginLoad &load) {
  if (!load.problems.empty()) {
    reportProblem("unknown command \"" + printable(command) +
                  "\": it may be in a plug-in library that did not load (see above)");
    return kExitPluginLoading;
  }
  reportProblem("unknown command \"" + printable(command) + "\"" +
                didYouMean(command, commandNames()) + " (see moncli --help)");
  return kExitUsage;
}

// --sort-by against the command's table; false (reported) when it does not
// fit.  A sort-by of the configuration file is a default for the tables
// that have the heading, and left out for the others.
bool sortByFits(const GlobalOptions &options) {
  const std::string problem = sortByProblem(options.command, options.output.sortBy);
  if (problem.empty())
    return true;
  const std::vector<std::string> &fromFile = options.fromConfigFile;
  if (std::find(fromFile.begin(), fromFile.end(), "--sort-by") != fromFile.end()) {
    outputOptions().sortBy.clear();
    return true;
  }
  reportProblem(problem);
  return false;
}

// A plug-in command: its words and --sort-by checked before the first
// request.  A command without a usage line gets every word as it is.
int runPluginCommand(CNT1_CommandEntry entry, const GlobalOptions &options, int argc, char **argv) {
  char *programName = argv[0];
  const std::string usage = pluginHelpText(options.command, "usage");
  std::vector<std::string> words{programName, options.command};
  if (usage.empty())
    words.insert(words.end(), options.commandWords.begin(), options.commandWords.end());
  else if (!checkWords(options.command, usage, options.commandWords, words))
    return kExitUsage;
  std::string problem;
  if (!sortByFits(options))
    return kExitUsage;
  if (!checkDeclaredHeadingOptions(options.command, outputOptions(), problem)) {
    reportProblem(problem);
    return kExitUsage;
  }
  // The plug-in sees argv[0] "moncli", argv[1] the command, then its words.
  std::vector<char *> pluginArgv = argvOf(words);
  const auto runOnce = [&] {
    return dispatch(entry, options.settings, static_cast<int>(words.size()), pluginArgv.data());
  };
  if (options.output.watchIntervalMs == 0)
    return runOnce();
  std::string commandLine = "moncli";
  for (int i = 1; i < argc; ++i)
    commandLine += std::string(" ") + argv[i];
  return watchCommand(standardOutput(),
                      {printable(commandLine), options.output.watchIntervalMs,
                       options.output.format, isatty(STDOUT_FILENO) == 1, 0},
                      runOnce);
}

// Sets up what every command shares; false (reported) for a bad command line.
bool prepare(int argc, char **argv, GlobalOptions &options) {
  std::string problem;
  if (!parseGlobalOptions(argc, argv, options, problem)) {
    reportProblem(problem);
    return false;
  }
  if (!options.trace.empty())
    RAS1_Configure(options.trace.c_str());
  outputOptions() = options.output;
  catalogues().setDirectories(options.settings.resourceDirectories);
  return true;
}

int run(int argc, char **argv) {
  letClosedPipeEndTheProgram();
  GlobalOptions options;
  if (!prepare(argc, argv, options))
    return kExitUsage;
  if (options.version) {
    // The current hub's version too; a session file that is refused only
    // leaves it out.
    std::string ignored;
    applyCurrentHub(options.settings, ignored);
    return reportVersion(options.settings, options.output.format);
  }
  if (options.command.empty() && !options.help) {
    reportProblem("no command given (see moncli --help)");
    return kExitUsage;
  }
  for (const Builtin &builtin : kBuiltins)
    if (options.command == builtin.help.name && !options.help)
      return runBuiltin(builtin, options);

  const PluginLoad load = loadPlugins(options.settings.pluginDirectories);
  for (const std::string &line : load.problems)
    reportProblem(line);
  if (options.command == "completion" && !options.help) {
    std::vector<std::string> words{options.command};
    words.insert(words.end(), options.commandWords.begin(), options.commandWords.end());
    std::vector<char *> completionArgv = argvOf(words);
    return runCompletion(builtinHelp(), static_cast<int>(words.size()), completionArgv.data());
  }
  if (options.help || options.command == "help")
    return showHelp(options, load);
  if (load.directoryMissing)
    return kExitPluginLoading;
  const CNT1_CommandEntry entry = bfh::findCommand(options.command.c_str());
  if (entry == nullptr)
    return unknownCommand(options.command, load);
  return runPluginCommand(entry, options, argc, argv);
}

} // namespace
} // namespace moncli

int main(int argc, char **argv) {
  const int status = moncli::finish(moncli::run(argc, argv));
  // After the output, so that a trace item that named nothing is the last
  // thing said.
  if (moncli::g_commandRan)
    RAS1_ReportUnmatched();
  return status;
}
