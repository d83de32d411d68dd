/*
 * Copying one SQLite database into another through SQLite's online backup
 * interface, while other processes go on reading and writing the source:
 * the copy is taken in steps of a few pages, each under a short read lock,
 * and starts over when another process commits to the source meanwhile,
 * so that what it ends with is the source as it was at one moment.
 */
#ifndef MONHUB_SQLITE_ONLINE_COPY_H
#define MONHUB_SQLITE_ONLINE_COPY_H

#include <functional>
#include <stdexcept>
#include <string>

#include "sqlite_handles.h"

namespace monhub {

// Pages copied per step.  A store's pages are 4 KiB, so a step reads 4 MiB
// (a few milliseconds from the page cache) under the source's read lock; a
// writer that wants to commit waits no longer than that, and the copy of a
// 1 GiB store takes 256 steps.
constexpr int kOnlineCopyPagesPerStep = 1024;

// After this many restarts (a writer committed to the source while the copy
// was under way), the rest is copied in one step under one read lock, so
// that a source written to without pause is still copied; its writers wait
// for that step (their wait for a lock is longer than a step takes).
constexpr int kOnlineCopyRestartsBeforeOneStep = 3;

struct OnlineCopyReport {
  int pages = 0;    // the pages of the copy
  int steps = 0;    // the steps it took, restarts included
  int restarts = 0; // the times a writer of the source made it start over
};

// How long a connection waits for another's lock: a writer of the store
// committing, or an import that has begun to write into the file and
// holds it until it commits.
constexpr int kOnlineCopyLockWaitMs = 120'000;

// Has db wait for other connections' locks up to limitMs, in short sleeps,
// and give up as soon as stop (when given) says so, so that a signal is
// heeded while a lock is awaited.  wait is kept by reference and must
// outlive db.
struct LockWait {
  std::function<bool()> stop;
  int limitMs = kOnlineCopyLockWaitMs;
};
void setLockWait(sqlite3 *db, const LockWait &wait);

// Opens path (openStoreFile of store_layout.h) with wait as its wait for
// locks.  Throws StoreError.
Connection openForCopy(const std::string &path, int flags, const LockWait &wait);

// Thrown when stop asked the copy to end; the destination is left as it was.
class CopyStopped : public std::runtime_error {
public:
  CopyStopped() : std::runtime_error("stopped") {}
};

// Copies the main database of from into the main database of to, replacing
// what to held, in one write transaction on to: a copy that fails or is
// stopped leaves to as it was.  stop, when given, is asked between steps
// and while a lock is awaited (setLockWait on both connections).  what
// names the pair in messages.  Throws StoreError, or CopyStopped.
OnlineCopyReport copyOnline(sqlite3 *from, sqlite3 *to, const std::string &what,
                            const std::function<bool()> &stop = {});

// Throws StoreError naming path and SQLite's first finding unless PRAGMA
// integrity_check finds db's main database whole.
void requireIntact(sqlite3 *db, const std::string &path);

} // namespace monhub

#endif
