/*
 * monhub: creates, fills and serves a hub store.
 */
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>

#include "build_info.h"
#include "command_line.h"
#include "commands.h"
#include "exit_codes.h"

namespace monhub {
namespace {

// One row per command: its name, a line for the overview and its help.
const CommandEntry kCommands[] = {
    {"init", "create a new, empty hub store", fixedHelp<kInitHelp>, runInit},
    {"import", "replace the nodes of a store with those of a CSV file", fixedHelp<kImportNodesHelp>,
     runImportNodes},
    {"import-deployments", "replace the deployment results of a store with a CSV file",
     fixedHelp<kImportDeploymentsHelp>, runImportDeployments},
    {"user", "add, change, remove or list the users of a remote hub", fixedHelp<kUserHelp>,
     runUser},
    {"query", "run one SELECT as the hub would and print its SOAP reply", queryHelp, runQuery},
    {"serve", "serve a store over HTTP(S) to moncli", serveHelp, runServe},
    {"upgrade", "convert a store made by an older monhub", fixedHelp<kUpgradeHelp>, runUpgrade},
    {"copy", "copy a store into a new one (SQLite and PostgreSQL)", fixedHelp<kCopyHelp>, runCopy},
    {"backup", "back up an SQLite store while it is served", fixedHelp<kBackupHelp>, runBackup},
    {"restore", "put a backup back into an SQLite store", fixedHelp<kRestoreHelp>, runRestore},
    {"completion", "print a completion script for bash, zsh or fish", fixedHelp<kCompletionHelp>,
     runCompletion},
};

// Goes to stderr when the command is missing and to stdout when the user asked for it. The
// commands come from kCommands in table order, so a new row appears here by itself; the exit
// statuses are fixed text and must be kept in step with exit_codes.h.
void printOverview(std::FILE *to) {
  std::fprintf(to, "usage: monhub COMMAND [ARGS]\n"
                   "       monhub COMMAND --help\n"
                   "       monhub --version\n\n"
                   "The hub of moncli: a store of the node status and deployment tables,\n"
                   "and a server that answers SELECT statements on them.\n\ncommands:\n");
  for (const CommandEntry &command : kCommands)
    std::fprintf(to, "  %-20s %s\n", command.name, command.summary);
  std::fprintf(to, "\nexit status: 0 done, 1 failed, 2 bad usage, 3 input refused,\n"
                   "130 or 143 an import, backup or restore stopped by SIGINT or SIGTERM\n");
}

// Looks at the raw words before the command parses them, so --help wins even when other arguments
// are wrong. It does not know which words are option values: "--config --help" also asks for help.
// After "--" the words are positionals, so the search stops there.
bool asksForHelp(const Args &args) {
  for (const std::string &arg : args) {
    if (arg == "--")
      return false;
    if (arg == "--help" || arg == "-h")
      return true;
  }
  return false;
}

int dispatch(const CommandEntry &command, const Args &args) {
  if (asksForHelp(args)) {
    std::fputs(command.help().c_str(), stdout);
    return kExitOk;
  }
  // UsageError derives from std::exception, so its handler must stay first. In the other order a
  // usage mistake would end with status 1 and lose the pointer to --help.
  try {
    return command.run(args);
  } catch (const UsageError &e) {
    std::fprintf(stderr, "monhub %s: %s\nTry 'monhub %s --help'.\n", command.name, e.what(),
                 command.name);
    return kExitUsage;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "monhub %s: %s\n", command.name, e.what());
    return kExitFailed;
  }
}

} // namespace

// Returns a copy of the table, since kCommands is visible in this file only. The copied pointers
// stay valid, as they refer to string literals and functions.
std::vector<CommandEntry> commandTable() { return {std::begin(kCommands), std::end(kCommands)}; }

} // namespace monhub

int main(int argc, char **argv) {
  using namespace monhub;
  if (argc < 2) {
    printOverview(stderr);
    return kExitUsage;
  }
  std::string first = argv[1];
  // Matched before the table is searched, so a command named "help" could not be reached.
  if (first == "--help" || first == "-h" || first == "help") {
    printOverview(stdout);
    return kExitOk;
  }
  if (first == "--version") {
    std::printf("monhub %s (commit %s, %s)\n", buildinfo::version(), buildinfo::commit(),
                buildinfo::date());
    return kExitOk;
  }
  // Args starts at argv + 2, the word after the command: "monhub user list hub.db" passes list and
  // hub.db. argc is at least 2 here, so the range is valid and may be empty.
  for (const CommandEntry &command : kCommands)
    if (first == command.name)
      return dispatch(command, Args(argv + 2, argv + argc));
  std::fprintf(stderr, "monhub: unknown command \"%s\"\nTry 'monhub --help'.\n", first.c_str());
  return kExitUsage;
}
