/*
 * The engine: statements of clients executed on pooled read-only
 * connections under the statement guard.
 */
#include "monhub/engine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "bounded_functions.h"
#include "bounded_temp_vfs.h"
#include "like_function.h"
#include "postgres_engine.h"
#include "rowset_writer.h"
#include "soap_envelope.h"
#include "statement_gate.h"
#include "statement_guard.h"
#include "store_address.h"
#include "store_layout.h"
#include "table_allow_list.h"

namespace monhub {

namespace {

// Connections kept open for reuse; more are opened under load and closed
// when they come back.
constexpr std::size_t kIdleConnections = 8;

struct QueryConnection {
  // Its VFS and the guard the VFS reads, both of which must outlive db.
  std::unique_ptr<BoundedTempStorage> temp;
  GuardState guard;
  Connection db;
  std::unique_ptr<TableAllowList> allowList;
  // The last statement found the journal of a killed writer.
  bool unfinishedWrite = false;
};

std::int64_t toBytes(std::size_t limit) {
  return static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX));
}

class SqliteEngine final : public Engine {
public:
  SqliteEngine(std::string path, const Limits &limits, StoreRecovery recover)
      : path_(std::move(path)), limits_(limits), recover_(std::move(recover)),
        tempStorage_(std::make_shared<TempStorageBudget>(toBytes(limits.maxTempBytes))) {
    // Fails here, with the store's own message, rather than on first use.
    release(openConnection());
  }

  Reply execute(std::string_view statement) override {
    if (stopping_.load())
      return stoppingFault();
    if (statement.size() > limits_.maxStatementBytes)
      return refusedStatement(StatementRefusal::TooLong,
                              "the statement is longer than " +
                                  std::to_string(limits_.maxStatementBytes) + " bytes");
    if (isBlankStatement(statement))
      return refusedStatement(StatementRefusal::Malformed, "the statement is empty");
    // SQLite would end the text at a NUL and ignore the rest unseen.
    if (statement.find('\0') != std::string_view::npos)
      return refusedStatement(StatementRefusal::Malformed, "the statement holds a NUL character");
    // A killed writer's journal is found at the start of a read: when a new
    // connection checks the store, or when a pooled one runs the statement.
    // Either way nothing was read yet, so the statement may run again.
    for (bool retried = false;; retried = true) {
      std::unique_ptr<QueryConnection> connection;
      try {
        connection = acquire();
      } catch (const StoreError &e) {
        if (e.code() == SQLITE_READONLY_ROLLBACK && !retried && recoverStore())
          continue;
        return statementFault(StatementRefusal::Failed, 500,
                              std::string("hub store unavailable: ") + e.what());
      }
      Reply reply = run(*connection, statement);
      const bool unfinishedWrite = std::exchange(connection->unfinishedWrite, false);
      // A temporary file whose write was failed may have left the
      // connection's temporary state in error: a new connection is cheap.
      if (!connection->temp->intervened())
        release(std::move(connection));
      if (unfinishedWrite && !retried && recoverStore())
        continue;
      return reply;
    }
  }

  void interrupt() override { stopping_.store(true); }

private:
  // Has the caller's recovery roll the killed writer's work back; whether
  // the statement should run again.
  bool recoverStore() {
    if (!recover_)
      return false;
    try {
      recover_();
      return true;
    } catch (const std::exception &) {
      return false; // the statement's own message says what is wrong
    }
  }

  Reply run(QueryConnection &connection, std::string_view text) {
    sqlite3 *db = connection.db.get();
    GuardState &guard = connection.guard;
    guard.arm(limits_.timeoutMs);
    connection.temp->beginStatement();

    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()), 0, &raw, &tail);
    Statement stmt(raw);
    if (rc != SQLITE_OK)
      return failure(connection, "");
    if (!stmt)
      return refusedStatement(StatementRefusal::Malformed, "the statement is empty");
    if (!onlyCommentsFollow(db, text, tail))
      return refusedStatement(StatementRefusal::NotAllowed, "exactly one statement is allowed");
    if (sqlite3_stmt_isexplain(stmt.get()) != 0 || sqlite3_stmt_readonly(stmt.get()) == 0)
      return refusedStatement(StatementRefusal::NotAllowed, kOnlySelect);
    std::string notAllowed = connection.allowList->check(db, text);
    if (!notAllowed.empty())
      return notAllowedStatement(notAllowed);

    RowsetResult rowset = writeRowset(stmt.get(), limits_);
    switch (rowset.outcome) {
    case RowsetOutcome::kComplete:
      return Reply{200, std::move(rowset.soap), std::move(rowset.memory)};
    case RowsetOutcome::kBadColumn:
      return refusedStatement(StatementRefusal::Malformed, rowset.detail);
    case RowsetOutcome::kBadCell:
      return statementFault(StatementRefusal::Failed, 500, "statement failed: " + rowset.detail);
    case RowsetOutcome::kOverBudget:
      // Other replies hold the memory now; it comes back as they are read.
      return statementFault(StatementRefusal::Busy, 503, kBusyReason);
    case RowsetOutcome::kStepFailed:
      break;
    }
    return failure(connection, rowset.detail);
  }

  // Whether what follows the first statement holds no further statement.
  static bool onlyCommentsFollow(sqlite3 *db, std::string_view text, const char *tail) {
    auto rest = static_cast<int>(text.data() + text.size() - tail);
    if (rest <= 0)
      return true;
    sqlite3_stmt *next = nullptr;
    int rc = sqlite3_prepare_v3(db, tail, rest, 0, &next, nullptr);
    Statement owned(next);
    return rc == SQLITE_OK && !owned;
  }

  // A fault for a statement that did not prepare (stepDetail empty) or did
  // not run to its end.  A statement SQLite could not compile is the
  // client's error; a store that could not be read is the hub's.
  Reply failure(QueryConnection &connection, const std::string &stepDetail) {
    const GuardState &guard = connection.guard;
    sqlite3 *db = connection.db.get();
    if (guard.stopped)
      return stoppingFault();
    switch (connection.temp->exceeded()) {
    case TempStorageExceeded::kStatement:
      return statementTempFault(limits_);
    case TempStorageExceeded::kAll:
      return statementFault(StatementRefusal::TempStorage, 503,
                            std::string(kBusyReason) + " (the statements running need all " +
                                inMiB(limits_.maxTempBytes) + " of temporary storage)");
    case TempStorageExceeded::kNone:
      break;
    }
    if (guard.timedOut)
      return timeLimitFault(limits_);
    if (!guard.refusal.empty())
      return notAllowedStatement(guard.refusal);
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
      connection.unfinishedWrite = true;
      return statementFault(StatementRefusal::Failed, 500,
                            "hub store unavailable: " + unfinishedWriteMessage(path_));
    }
    int code = sqlite3_errcode(db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
      return statementFault(StatementRefusal::Busy, 503, kBusyReason);
    if (!stepDetail.empty())
      return statementFault(StatementRefusal::Failed, 500, "statement failed: " + stepDetail);
    return uncompiledStatement(db);
  }

  std::unique_ptr<QueryConnection> openConnection() {
    auto connection = std::make_unique<QueryConnection>();
    connection->guard.stopping = &stopping_;
    connection->temp = std::make_unique<BoundedTempStorage>(
        tempStorage_, toBytes(limits_.maxStatementTempBytes), &connection->guard);
    connection->db = openQueryConnection(path_, connection->temp->vfsName());
    BoundedTempStorage::configure(connection->db.get());
    checkSqlite(connection->db.get(), registerHubLike(connection->db.get()),
                "cannot register LIKE");
    connection->allowList =
        std::make_unique<TableAllowList>(connection->db.get(), &connection->guard);
    // Room for the allow-list's EXPLAIN; longer statements are refused
    // before they reach SQLite.
    int statementLimit = static_cast<int>(std::min<std::size_t>(
        limits_.maxStatementBytes + TableAllowList::kExplainPrefix.size(), INT_MAX));
    installStatementGuard(connection->db.get(), &connection->guard, statementLimit);
    checkSqlite(connection->db.get(),
                registerBoundedFunctions(connection->db.get(), &connection->guard),
                "cannot register the bounded text functions");
    return connection;
  }

  std::unique_ptr<QueryConnection> acquire() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
    }
    return openConnection();
  }

  void release(std::unique_ptr<QueryConnection> connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() < kIdleConnections)
      idle_.push_back(std::move(connection));
  }

  const std::string path_;
  const Limits limits_;
  const StoreRecovery recover_;
  const std::shared_ptr<TempStorageBudget> tempStorage_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::unique_ptr<QueryConnection>> idle_;
};

} // namespace

Reply Engine::query(std::string_view soapRequest) {
  std::string statement;
  std::string reason;
  if (!statementOfQuery(soapRequest, statement, reason))
    return statementFault(StatementRefusal::Malformed, 400, reason);
  return execute(statement);
}

std::unique_ptr<Engine> Engine::open(const std::string &path, const Limits &limits,
                                     StoreRecovery recover) {
  if (isPostgresConnectionString(path)) {
    try {
      return openPostgresEngine(parseStoreAddress(path).text, limits);
    } catch (const StoreAddressError &e) {
      throw std::runtime_error(e.what());
    }
  }
  return std::make_unique<SqliteEngine>(path, limits, std::move(recover));
}

} // namespace monhub
