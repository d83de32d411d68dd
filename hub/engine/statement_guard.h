/*
 * The rules a client's statement runs under on a query connection.
 *
 * An authorizer admits a SELECT, reads of Q7SRV.INODESTS and WPT.WPTDPLY,
 * recursive common table expressions and a short list of plain functions;
 * it denies everything else it is asked about (other tables, the schema
 * tables, PRAGMA, ATTACH, any write, transaction control) and records why.
 * It is not asked about every table a statement opens, so the engine checks
 * those on the compiled program as well (table_allow_list.h).  A progress
 * handler stops a statement that runs past its deadline or while the hub
 * stops.  SQLite's own limits cap the length of texts a statement can make.
 */
#ifndef MONHUB_STATEMENT_GUARD_H
#define MONHUB_STATEMENT_GUARD_H

#include <atomic>
#include <chrono>
#include <string>

#include <sqlite3.h>

namespace monhub {

struct GuardState {
  // Why the authorizer denied the statement; empty when it did not.
  std::string refusal;
  std::chrono::steady_clock::time_point deadline;
  bool timedOut = false;
  bool stopped = false;
  // Set by the engine when it stops; shared by all its connections.
  const std::atomic<bool> *stopping = nullptr;
  // Set while the engine itself reads the schema of the connection (see
  // EngineRead); never while a client's statement is prepared.
  bool engineRead = false;

  void arm(int timeoutMs) {
    refusal.clear();
    timedOut = false;
    stopped = false;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  }

  // True, with stopped or timedOut set, when the statement must end now:
  // the hub stops or the deadline has passed.
  bool mustStop() {
    if (stopping != nullptr && stopping->load(std::memory_order_relaxed)) {
      stopped = true;
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      return true;
    }
    return false;
  }
};

// While one lives, the authorizer admits the engine's own reads of the
// connection's schema tables.
class EngineRead {
public:
  explicit EngineRead(GuardState *state) : state_(state) {
    if (state_ != nullptr)
      state_->engineRead = true;
  }
  ~EngineRead() {
    if (state_ != nullptr)
      state_->engineRead = false;
  }
  EngineRead(const EngineRead &) = delete;
  EngineRead &operator=(const EngineRead &) = delete;

private:
  GuardState *state_;
};

// Installs the authorizer, the progress handler and the limits on db, with
// state (which must outlive db's use) receiving what they found.
// statementLimit bounds the SQL text SQLite accepts.
void installStatementGuard(sqlite3 *db, GuardState *state, int statementLimit);

} // namespace monhub

#endif
