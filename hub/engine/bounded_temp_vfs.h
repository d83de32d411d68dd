/*
 * Bounds on the temporary files of query connections, and the statement's
 * time limit inside their reads and writes.
 *
 * A sort, a DISTINCT or a materialised subquery that outgrows SQLite's
 * cache spills into temporary files; a client's statement can make them as
 * large as the disk, and a sort step does its reading and writing where
 * the progress handler never runs (a sort of 64 KiB rows wrote 4.2 GB and
 * ran 10 s against a limit of 8 s).  Each query connection opens its files
 * through a VFS of its own that passes everything to the default VFS and,
 * for the temporary files (sorter, temporary database, transient tables,
 * their journals), counts the bytes they hold: against a bound for the
 * connection's statement and against one shared by all connections of the
 * engine.  A write past either fails with SQLITE_FULL, and every read and
 * write first asks the statement guard whether the statement must stop.
 */
#ifndef MONHUB_BOUNDED_TEMP_VFS_H
#define MONHUB_BOUNDED_TEMP_VFS_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "statement_guard.h"

namespace monhub {

// The bound on what the temporary files of all an engine's connections
// hold at once, and what they hold.
class TempStorageBudget {
public:
  explicit TempStorageBudget(std::int64_t limitBytes) : limit_(limitBytes) {}
  TempStorageBudget(const TempStorageBudget &) = delete;
  TempStorageBudget &operator=(const TempStorageBudget &) = delete;

  // Takes bytes; false, taking nothing, when they do not fit.
  bool take(std::int64_t bytes);
  void giveBack(std::int64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::int64_t limit() const { return limit_; }
  std::int64_t used() const { return used_.load(std::memory_order_relaxed); }

private:
  const std::int64_t limit_;
  std::atomic<std::int64_t> used_{0};
};

// Which bound a statement's temporary files ran into.
enum class TempStorageExceeded { kNone, kStatement, kAll };

// The VFS of one query connection.  Open the connection with vfsName(),
// close it before this goes, and run one statement at a time on it.
class BoundedTempStorage {
public:
  BoundedTempStorage(std::shared_ptr<TempStorageBudget> all, std::int64_t statementLimitBytes,
                     GuardState *guard);
  ~BoundedTempStorage();
  BoundedTempStorage(const BoundedTempStorage &) = delete;
  BoundedTempStorage &operator=(const BoundedTempStorage &) = delete;

  const char *vfsName() const { return name_.c_str(); }

  // Keeps temporary data in files, where it is counted, rather than in
  // memory, and the sorter in the statement's thread, where the guard
  // runs.  On the connection opened with vfsName().
  static void configure(sqlite3 *db);

  // Before each statement: forgets what stopped the one before.
  void beginStatement() {
    exceeded_ = TempStorageExceeded::kNone;
    stoppedIo_ = false;
  }
  TempStorageExceeded exceeded() const { return exceeded_; }
  // Whether a read or write was failed (a bound, the guard): the
  // connection's temporary state may be left in error and is best closed.
  bool intervened() const { return stoppedIo_ || exceeded_ != TempStorageExceeded::kNone; }
  // The bytes the connection's temporary files hold now.
  std::int64_t used() const { return used_; }

  // For the file methods.
  struct Vfs;
  struct TempFile;

private:
  bool take(std::int64_t bytes);
  void giveBack(std::int64_t bytes);

  const std::shared_ptr<TempStorageBudget> all_;
  const std::int64_t statementLimit_;
  GuardState *const guard_;
  const std::string name_;
  sqlite3_vfs *const base_;
  std::unique_ptr<sqlite3_vfs> vfs_;
  std::int64_t used_ = 0;
  TempStorageExceeded exceeded_ = TempStorageExceeded::kNone;
  bool stoppedIo_ = false;
};

} // namespace monhub

#endif
