/*
 * monhub backup STORE FILE [--force]
 */
#include <algorithm>
#include <cstdio>
#include <exception>

#include "command_line.h"
#include "commands.h"
#include "count_text.h"
#include "exit_codes.h"
#include "stop_signals.h"
#include "store_argument.h"
#include "store_backup.h"
#include "store_layout.h"

namespace monhub {

// Runs the backup command: the words become a source store, a target file and a force flag,
// backupStore does the copying, and its outcome becomes a line of text and an exit status. Both
// addresses are checked before the copy starts, so a PostgreSQL address in either place ends in a
// UsageError with nothing copied. A failure goes on to the caller unless a stop signal has
// arrived.
const char kBackupHelp[] =
    "usage: monhub backup STORE FILE [--force]\n\n"
    "Copies the SQLite hub store STORE into FILE, and its users (with their\n"
    "password hashes) into FILE.credentials, while a monhub serve or import may\n"
    "be using it: each file is copied as it was at one moment, through SQLite's\n"
    "online backup, in steps that hold its writers up for milliseconds only.\n"
    "Sessions are left out, so a hub restored from the backup asks its users to\n"
    "log in again.  The copy is written beside FILE, checked (PRAGMA\n"
    "integrity_check) and only then given its name; both files are readable by\n"
    "their owner only.  An existing FILE or FILE.credentials is replaced only\n"
    "with --force.  SIGINT or SIGTERM stops it and leaves nothing behind.\n\n"
    "A PostgreSQL store is backed up with PostgreSQL's own tools (pg_dump of the\n"
    "hub's schemas, or a base backup); see docs/operations.md.\n\n"
    "options:\n"
    "  --force   replace an existing FILE and FILE.credentials\n";

namespace {

// Takes the flag out of args (before "--"); whether it was there.
bool takeFlag(Args &args, const char *flag) {
  // Words from "--" on are left alone, so in "STORE -- --force" the last word stays an argument.
  // Without a "--" the whole list is searched.
  const auto end = std::find(args.begin(), args.end(), "--");
  const auto found = std::find(args.begin(), end, flag);
  if (found == end)
    return false;
  // Erases the first match only; a repeated flag stays in args.
  args.erase(found);
  return true;
}

} // namespace

int runBackup(const Args &args) {
  // A copy, because takeFlag erases from the list it is given. It has to run before CommandLine is
  // built, which is given no options of its own.
  Args words = args;
  const bool force = takeFlag(words, "--force");
  CommandLine line(words, {});
  line.expectPositionals({"STORE", "FILE"});
  const StoreAddress store = storeArgument(line.positional(0));
  if (store.postgres())
    throw UsageError("monhub backup copies SQLite stores; back up a PostgreSQL store with "
                     "pg_dump of its schemas or a base backup (docs/operations.md, \"Backup and "
                     "restore\")");
  const StoreAddress file = storeArgument(line.positional(1));
  if (file.postgres())
    throw UsageError("FILE is the path of the backup's SQLite file");

  // Declared outside the try so that it still exists when the handler asks which signal came.
  StopSignals stopSignals;
  try {
    const BackupReport report =
        backupStore(store.text, file.text, force, StopSignals::stopRequested);
    std::printf(
        "backed up %s, %s and %s of %s into %s and %s\n",
        countText(report.contents.nodes, "node", "nodes").c_str(),
        countText(report.contents.deployments, "deployment result", "deployment results").c_str(),
        countText(report.contents.users, "user", "users").c_str(), store.text.c_str(),
        file.text.c_str(), credentialsPathOf(file.text).c_str());
  } catch (const std::exception &) {
    // A signal ends a wait for a lock as well as the copy itself.
    if (StopSignals::received() == 0)
      throw;
    std::fprintf(stderr, "monhub backup: stopped; no backup was written\n");
    return stoppedExitStatus(StopSignals::received());
  }
  // Reached only when backupStore returned, even if a signal came at the very end.
  return kExitOk;
}

} // namespace monhub
