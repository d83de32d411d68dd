/*
 * monhub restore BACKUP STORE
 */
#include <cstdio>
#include <exception>

#include "command_line.h"
#include "commands.h"
#include "count_text.h"
#include "exit_codes.h"
#include "stop_signals.h"
#include "store_argument.h"
#include "store_restore.h"

namespace monhub {

// Restores an SQLite backup over an SQLite store and reports how much was put back. runRestore
// refuses PostgreSQL on either side, then runs restoreStore with a stop check that SIGINT and
// SIGTERM can trip. An exception ends the command in one of two ways: with a signal received it
// becomes a stop message and a signal exit status, otherwise it goes on to the caller.
const char kRestoreHelp[] =
    "usage: monhub restore BACKUP STORE\n\n"
    "Puts what the backup BACKUP (made by monhub backup) holds back into the\n"
    "SQLite hub store STORE: its nodes and deployment results replace those of\n"
    "STORE, and its users those of STORE.credentials.  Both files of the backup\n"
    "are checked whole before anything is written.  STORE may be served while\n"
    "it runs: each file is replaced in one transaction, which the hub's readers\n"
    "wait for, and the hub answers from the restored rows from then on.  Every\n"
    "session ends (a backup holds none), so users log in again.  A restore that\n"
    "fails leaves the file it was writing as it was.  SIGINT or SIGTERM stops it\n"
    "while it writes STORE, which is then as it was; after that it finishes.  A\n"
    "missing STORE is made, readable by its owner only.\n\n"
    "To restore into a PostgreSQL store, make it with monhub init and fill it\n"
    "with: monhub copy BACKUP STORE.\n";

int runRestore(const Args &args) {
  CommandLine line(args, {});
  line.expectPositionals({"BACKUP", "STORE"});
  const StoreAddress backup = storeArgument(line.positional(0));
  const StoreAddress store = storeArgument(line.positional(1));
  // Either side being PostgreSQL is enough to refuse, and this comes before the signal handling
  // and before restoreStore touches a file.
  if (backup.postgres() || store.postgres())
    throw UsageError("monhub restore writes an SQLite backup over an SQLite store; to fill a "
                     "PostgreSQL store from a backup, make it with monhub init and run: monhub "
                     "copy BACKUP STORE (docs/operations.md, \"Backup and restore\")");
  // Declared outside the try block so that it outlives the handler, which still asks which signal
  // came.
  StopSignals stopSignals;
  try {
    // The check is passed as a function for restoreStore to call while it works, so a signal takes
    // effect where restoreStore asks for it.
    const StoreContents contents =
        restoreStore(backup.text, store.text, StopSignals::stopRequested);
    // Reached when restoreStore returns normally. A signal that came too late to stop it is not
    // looked at here, so the restore is still reported as done and exits with kExitOk.
    std::printf("restored %s, %s and %s from %s into %s\n",
                countText(contents.nodes, "node", "nodes").c_str(),
                countText(contents.deployments, "deployment result", "deployment results").c_str(),
                countText(contents.users, "user", "users").c_str(), backup.text.c_str(),
                store.text.c_str());
  } catch (const std::exception &) {
    // A signal ends a wait for a lock as well as the copy itself.
    if (StopSignals::received() == 0)
      throw;
    std::fprintf(stderr, "monhub restore: stopped; %s is as it was\n", store.text.c_str());
    // The same mapping as for an interrupted import, whose help gives 130 for SIGINT and 143 for
    // SIGTERM.
    return stoppedExitStatus(StopSignals::received());
  }
  return kExitOk;
}

} // namespace monhub
