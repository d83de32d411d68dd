/*
 * The online backup interface of SQLite, stepped.
 */
#include "sqlite_online_copy.h"

#include <chrono>

#include "sqlite_handles.h"

namespace monhub {

namespace {

// A step that finds the source or destination locked (a writer committing)
// waits this long and tries again, for at most kLockedLimit in a row.
constexpr int kLockedPauseMs = 20;
constexpr std::chrono::seconds kLockedLimit{120};

struct BackupHandle {
  sqlite3_backup *backup;
  ~BackupHandle() {
    if (backup != nullptr)
      sqlite3_backup_finish(backup);
  }
};

} // namespace

OnlineCopyReport copyOnline(sqlite3 *from, sqlite3 *to, const std::string &what,
                            const std::function<bool()> &stop) {
  BackupHandle handle{sqlite3_backup_init(to, "main", from, "main")};
  if (handle.backup == nullptr)
    throw StoreError("cannot copy " + what + ": " + sqlite3_errmsg(to),
                     sqlite3_extended_errcode(to));
  OnlineCopyReport report;
  int pagesPerStep = kOnlineCopyPagesPerStep;
  int copiedBefore = 0;
  auto lockedSince = std::chrono::steady_clock::now();
  bool locked = false;
  for (;;) {
    if (stop && stop())
      throw CopyStopped(); // the handle's finish rolls the destination back
    const int rc = sqlite3_backup_step(handle.backup, pagesPerStep);
    ++report.steps;
    if (rc == SQLITE_DONE)
      break;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      const auto now = std::chrono::steady_clock::now();
      if (!locked)
        lockedSince = now;
      locked = true;
      if (now - lockedSince > kLockedLimit)
        throw StoreError("cannot copy " + what + ": it stayed locked by a writer for " +
                             std::to_string(kLockedLimit.count()) + " s",
                         rc);
      sqlite3_sleep(kLockedPauseMs);
      continue;
    }
    if (rc != SQLITE_OK)
      throw StoreError("cannot copy " + what + ": " + sqlite3_errstr(rc), rc);
    locked = false;
    // The pages copied so far only grow, unless a writer of the source made
    // the copy start over from its first page.
    const int copied =
        sqlite3_backup_pagecount(handle.backup) - sqlite3_backup_remaining(handle.backup);
    if (copied <= copiedBefore && ++report.restarts >= kOnlineCopyRestartsBeforeOneStep)
      pagesPerStep = -1;
    copiedBefore = copied;
  }
  report.pages = sqlite3_backup_pagecount(handle.backup);
  sqlite3_backup *backup = handle.backup;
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
