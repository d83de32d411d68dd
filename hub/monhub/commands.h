/*
 * monhub's commands.  Each takes the words after its name and returns an
 * exit status; a UsageError or another exception escapes to main, which
 * turns it into a message and a status.
 */
#ifndef MONHUB_COMMANDS_H
#define MONHUB_COMMANDS_H

#include <string>
#include <vector>

namespace monhub {

using Args = std::vector<std::string>;

struct CommandEntry {
  const char *name;
  const char *summary;
  std::string (*help)(); // the text of monhub NAME --help
  int (*run)(const Args &args);
};

int runInit(const Args &args);
int runImportNodes(const Args &args);
int runImportDeployments(const Args &args);
int runUser(const Args &args);
int runQuery(const Args &args);
int runServe(const Args &args);
int runUpgrade(const Args &args);
int runCompletion(const Args &args);
int runCopy(const Args &args);
int runBackup(const Args &args);
int runRestore(const Args &args);

extern const char kInitHelp[];
extern const char kImportNodesHelp[];
extern const char kImportDeploymentsHelp[];
extern const char kUserHelp[];
extern const char kUpgradeHelp[];
extern const char kCompletionHelp[];
extern const char kCopyHelp[];
extern const char kBackupHelp[];
extern const char kRestoreHelp[];
// Made from the table of serve_options.cpp.
std::string queryHelp();
std::string serveHelp();

// The table of commands (main.cpp), for completion.
std::vector<CommandEntry> commandTable();

// The help of a command whose help is one fixed text.
template <const char *Text> std::string fixedHelp() { return Text; }

} // namespace monhub

#endif
