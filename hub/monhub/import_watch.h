/*
 * What watches a monhub import: its progress on the terminal
 * (import_progress.h), and SIGINT or SIGTERM (stop_signals.h), which end
 * it between two records, in a read that waits for input, or in a wait
 * for the store, so that its transaction is rolled back and the store
 * left as it was.
 */
#ifndef MONHUB_IMPORT_WATCH_H
#define MONHUB_IMPORT_WATCH_H

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unistd.h>

#include <sqlite3.h>

#include "import_progress.h"
#include "stop_signals.h"
#include "table_import.h"

namespace monhub {

// An import ended by a stop signal.
class ImportInterrupted : public std::runtime_error {
public:
  ImportInterrupted() : std::runtime_error("interrupted") {}
};

class ImportWatch : public ImportObserver {
public:
  // bytesRead tells how far into its input the import is; totalBytes is
  // the input's size, 0 when not known.
  ImportWatch(std::function<std::uint64_t()> bytesRead, std::uint64_t totalBytes)
      : bytesRead_(std::move(bytesRead)), progress_(STDERR_FILENO, totalBytes) {}

  void recordRead(std::size_t records) override {
    stopIfAsked();
    progress_.update(records, bytesRead_());
  }
  void beforeCommit() override { stopIfAsked(); }

private:
  static void stopIfAsked() {
    if (StopSignals::stopRequested())
      throw ImportInterrupted();
  }

  std::function<std::uint64_t()> bytesRead_;
  ImportProgress progress_;
};

// The import's connection waits for the store as long as a writer's does
// (openStoreForWriting's 60 s: for a served store's queries to end before
// it begins or commits), but a few milliseconds at a time, so that a stop
// signal ends the wait too.
constexpr int kImportStoreWaitMs = 60'000;

inline void waitForTheStoreUnlessStopped(sqlite3 *db) {
  constexpr int kStepMs = 10;
  sqlite3_busy_handler(
      db,
      [](void *, int waitedBefore) -> int {
        if (StopSignals::stopRequested() || waitedBefore >= kImportStoreWaitMs / kStepMs)
          return 0;
        sqlite3_sleep(kStepMs);
        return 1;
      },
      nullptr);
}

} // namespace monhub

#endif
