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
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bfh_registry.h"
#include "builtin_commands.h"
#include "command_help.h"
#include "command_tables.h"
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
#include "watch_loop.h"

#ifndef MONCLI_VERSION
#define MONCLI_VERSION "0"
#endif

namespace moncli {
namespace {

struct Builtin {
  BuiltinHelp help;
  int (*run)(const Settings &settings, int argc, char **argv);
};

// The builtin commands.  A plug-in command of the same name is never run.
const Builtin kBuiltins[] = {
    {{"login", "moncli login [--hub URL] --user NAME [--password-stdin]",
      "Log in to a remote hub; the password is read without echo, or from standard input."},
     runLogin},
    {{"logout", "moncli logout", "End the session of the last login and forget its token."},
     runLogout},
};

std::vector<BuiltinHelp> builtinHelp() {
  std::vector<BuiltinHelp> help;
  for (const Builtin &builtin : kBuiltins)
    help.push_back(builtin.help);
  help.push_back({"help", "moncli help [COMMAND]", "Show this overview, or a command's usage."});
  return help;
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

// Runs a plug-in command through the request cycle.
int dispatch(CNT1_CommandEntry entry, const Settings &settings, int argc, char **argv) {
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
  showMessageReference(outcome.message);
  reportNotes();
  if (headingOptionRefused())
    return kExitUsage;
  if (outcome.result < 0 || outcome.result > 63) {
    reportProblem(std::string(argv[1]) + ": the command ended with the unknown status " +
                  std::to_string(outcome.result));
    return kExitCycleBroken;
  }
  std::string problem;
  if (outcome.result == CLI_STATUS_OK &&
      !finishCommandTables(standardOutput(), argv[1], outputOptions(), problem)) {
    reportProblem(problem);
    return kExitUsage;
  }
  return outcome.result;
}

int run(int argc, char **argv) {
  letClosedPipeEndTheProgram();
  GlobalOptions options;
  std::string problem;
  if (!parseGlobalOptions(argc, argv, options, problem)) {
    reportProblem(problem);
    return kExitUsage;
  }
  if (options.version) {
    standardOutput().write("moncli " MONCLI_VERSION "\n");
    return kExitOk;
  }
  if (!options.trace.empty())
    RAS1_Configure(options.trace.c_str());
  outputOptions() = options.output;
  catalogues().setDirectories(options.settings.resourceDirectories);

  const int commandIndex = options.commandIndex;
  const std::string command = commandIndex ? argv[commandIndex] : "";
  const int commandArgc = commandIndex ? argc - commandIndex : 0;
  char **commandArgv = argv + commandIndex;
  if (commandIndex == 0 && !options.help) {
    reportProblem("no command given (see moncli --help)");
    return kExitUsage;
  }
  const bool commandHelp =
      commandIndex && commandArgc >= 2 && std::string(commandArgv[1]) == "--help";
  for (const Builtin &builtin : kBuiltins)
    if (command == builtin.help.name && !commandHelp && !options.help) {
      if (!checkTableOptionsApply(command, outputOptions(), problem)) {
        reportProblem(problem);
        return kExitUsage;
      }
      return builtin.run(options.settings, commandArgc, commandArgv);
    }

  const PluginLoad load = loadPlugins(options.settings.pluginDirectories);
  for (const std::string &line : load.problems)
    reportProblem(line);

  const bool helpCommand = command == "help";
  if (options.help || helpCommand || commandHelp) {
    const std::string topic = helpCommand    ? (commandArgc >= 2 ? commandArgv[1] : "")
                              : options.help ? ""
                                             : command;
    if (topic.empty()) {
      printOverview(builtinHelp());
      return kExitOk;
    }
    if (printCommandHelp(topic, builtinHelp()))
      return kExitOk;
    reportProblem("unknown command \"" + printable(topic) + "\" (see moncli --help)");
    return load.problems.empty() ? kExitUsage : kExitPluginLoading;
  }

  if (load.directoryMissing)
    return kExitPluginLoading;
  const CNT1_CommandEntry entry = bfh::findCommand(command.c_str());
  if (entry == nullptr) {
    if (!load.problems.empty()) {
      reportProblem("unknown command \"" + printable(command) +
                    "\": it may be in a plug-in library that did not load (see above)");
      return kExitPluginLoading;
    }
    reportProblem("unknown command \"" + printable(command) + "\" (see moncli --help)");
    return kExitUsage;
  }

  if (!checkDeclaredHeadingOptions(command, outputOptions(), problem)) {
    reportProblem(problem);
    return kExitUsage;
  }

  // The plug-in sees the command line from the program's name on:
  // argv[0] "moncli", argv[1] the command, then its arguments.
  std::vector<char *> pluginArgv;
  pluginArgv.push_back(argv[0]);
  for (int i = 0; i < commandArgc; ++i)
    pluginArgv.push_back(commandArgv[i]);
  pluginArgv.push_back(nullptr);
  const auto runOnce = [&] {
    return dispatch(entry, options.settings, static_cast<int>(pluginArgv.size() - 1),
                    pluginArgv.data());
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

} // namespace
} // namespace moncli

int main(int argc, char **argv) { return moncli::finish(moncli::run(argc, argv)); }
