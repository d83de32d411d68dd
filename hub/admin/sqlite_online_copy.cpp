/*
 * The online backup interface of SQLite, stepped.
 */
#include "sqlite_online_copy.h"

#include "store_layout.h"

namespace monhub {

namespace {

// Drives SQLite's stepped backup between two open connections, with a wait for locks that can be
// cancelled and an integrity check for the result. setLockWait installs waitForLock, so a step
// blocked on a lock can be stopped as well as the loop of copyOnline between steps. Failures leave
// as exceptions, and BackupHandle then ends the unfinished backup.
constexpr int kLockPollMs = 20;

// SQLite passes in count how often it has already called for this lock, from 0. With the default
// limit of 120000 ms the wait gives up at count 6000, and the blocked call then fails with
// SQLITE_BUSY.
extern "C" int waitForLock(void *arg, int count) {
  const auto *wait = static_cast<const LockWait *>(arg);
  if (wait->stop && wait->stop())
    return 0;
  if (static_cast<long long>(count) * kLockPollMs >= wait->limitMs)
    return 0;
  sqlite3_sleep(kLockPollMs);
  return 1;
}

struct BackupHandle {
  sqlite3_backup *backup;
  ~BackupHandle() {
    if (backup != nullptr)
      sqlite3_backup_finish(backup);
  }
};

} // namespace

void setLockWait(sqlite3 *db, const LockWait &wait) {
  sqlite3_busy_handler(db, waitForLock, const_cast<LockWait *>(&wait));
}

Connection openForCopy(const std::string &path, int flags, const LockWait &wait) {
  Connection db = openStoreFile(path, flags, 0);
  // A connection has a single busy handler, so this replaces any that was set while opening.
  setLockWait(db.get(), wait);
  return db;
}

OnlineCopyReport copyOnline(sqlite3 *from, sqlite3 *to, const std::string &what,
                            const std::function<bool()> &stop) {
  BackupHandle handle{sqlite3_backup_init(to, "main", from, "main")};
  if (handle.backup == nullptr)
    throw StoreError("cannot copy " + what + ": " + sqlite3_errmsg(to),
                     sqlite3_extended_errcode(to));
  OnlineCopyReport report;
  int pagesPerStep = kOnlineCopyPagesPerStep;
  int copiedBefore = 0;
  for (;;) {
    if (stop && stop())
      throw CopyStopped(); // the handle's finish rolls the destination back
    const int rc = sqlite3_backup_step(handle.backup, pagesPerStep);
    ++report.steps;
    if (rc == SQLITE_DONE)
      break;
    if (stop && stop())
      throw CopyStopped();
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
      throw StoreError("cannot copy " + what + ": another connection kept it locked for " +
                           std::to_string(kOnlineCopyLockWaitMs / 1000) + " s",
                       rc);
    if (rc != SQLITE_OK)
      throw StoreError("cannot copy " + what + ": " + sqlite3_errstr(rc), rc);
    // The pages copied so far only grow, unless a writer of the source made
    // the copy start over from its first page.
    const int copied =
        sqlite3_backup_pagecount(handle.backup) - sqlite3_backup_remaining(handle.backup);
    // After 1024 and then 2048 pages, a restart brings copied back to 1024, which counts here. The
    // third such step sets -1, which makes the next step copy all remaining pages.
    if (copied <= copiedBefore && ++report.restarts >= kOnlineCopyRestartsBeforeOneStep)
      pagesPerStep = -1;
    copiedBefore = copied;
  }
  report.pages = sqlite3_backup_pagecount(handle.backup);
  sqlite3_backup *backup = handle.backup;
  // Cleared first, so that the destructor does not finish the same backup again when the check
  // below throws.
  handle.backup = nullptr;
  const int rc = sqlite3_backup_finish(backup);
  if (rc != SQLITE_OK)
    throw StoreError("cannot copy " + what + ": " + sqlite3_errstr(rc), rc);
  return report;
}

void requireIntact(sqlite3 *db, const std::string &path) {
  Statement check = prepare(db, "PRAGMA main.integrity_check(1)");
  const int rc = sqlite3_step(check.get());
  if (rc != SQLITE_ROW)
    checkSqlite(db, rc, "cannot check " + path);
  const auto *finding = reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0));
  const std::string text = finding != nullptr ? finding : "";
  if (text != "ok")
    throw StoreError(path + " is damaged: " + text);
}

} // namespace monhub
