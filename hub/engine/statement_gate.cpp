/*
 * The statement gate: the SQLite engine's checks, in its order and with
 * its words, on an empty copy of the store's tables, then the dialect.
 */
#include "statement_gate.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include <unistd.h>

#include "bounded_functions.h"
#include "dialect_check.h"
#include "like_function.h"
#include "rowset_writer.h"
#include "soap_envelope.h"
#include "store_layout.h"
#include "table_allow_list.h"

namespace monhub {

namespace {

// Decides whether a client's statement may go on to the store, by compiling it against empty
// in-memory tables. The constructor opens two connections to one named memory database: tables_
// creates the tables, and db_ reads them under the guard. check arms the guard, then takes the
// text through the tests of size, compilation, read-only use, tables, column names and dialect,
// and the first that fails supplies the verdict's fault. A failed compilation goes to
// prepareFailure, which looks at what the guard recorded before it looks at SQLite's error.
GateVerdict failed(Reply fault) {
  GateVerdict verdict;
  verdict.fault = std::move(fault);
  return verdict;
}

GateVerdict refusal(StatementRefusal reason, const std::string &why) {
  return failed(refusedStatement(reason, why));
}

// A name of SQLite's in-memory VFS that no other gate of the process uses:
// a name that begins with '/' is shared by the connections that open it.
std::string memoryDatabaseName() {
  static std::atomic<unsigned long> next{0};
  // The counter is atomic, so gates made on several threads at once draw different numbers. In
  // process 1234 the first name is file:/monhub-gate-1234-0?vfs=memdb.
  return "file:/monhub-gate-" + std::to_string(getpid()) + "-" + std::to_string(next++) +
         "?vfs=memdb";
}

Connection openUri(const std::string &uri, int flags) {
  configureSqlite();
  sqlite3 *raw = nullptr;
  const int rc = sqlite3_open_v2(uri.c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr);
  // Owned before rc is checked, because a failed open can still return a handle, which must be
  // closed and which holds the error message.
  Connection db(raw);
  checkSqlite(db.get(), rc, "cannot make the statement gate's database");
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

} // namespace

Reply refusedStatement(StatementRefusal refusal, std::string_view why) {
  std::string text(kRefused);
  text += why;
  return statementFault(refusal, 400, text);
}

Reply notAllowedStatement(std::string_view what) {
  return refusedStatement(StatementRefusal::NotAllowed,
                          std::string(kOnlySelect) + " (" + std::string(what) + ")");
}

Reply stoppingFault() {
  return statementFault(StatementRefusal::Stopping, 503, "the hub is stopping");
}

Reply timeLimitFault(const Limits &limits) {
  return statementFault(StatementRefusal::TimeLimit, 500,
                        "statement stopped: it ran past the time limit of " +
                            std::to_string(limits.timeoutMs) + " ms");
}

Reply statementTempFault(const Limits &limits) {
  return statementFault(StatementRefusal::TempStorage, 500,
                        "statement stopped: it needs more than " +
                            inMiB(limits.maxStatementTempBytes) + " of temporary storage");
}

// The division drops any remainder: 16777216 bytes give "16 MiB", 1572864 give "1 MiB".
std::string inMiB(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

Reply uncompiledStatement(sqlite3 *db) {
  // This is the error of the latest call on db, so the connection must not be used between the
  // failed prepare and this function.
  switch (sqlite3_errcode(db)) {
  case SQLITE_AUTH:
    return refusedStatement(StatementRefusal::NotAllowed, sqlite3_errmsg(db));
  case SQLITE_ERROR:
  case SQLITE_TOOBIG:
  case SQLITE_RANGE:
    return refusedStatement(StatementRefusal::Malformed, sqlite3_errmsg(db));
  default:
    return statementFault(StatementRefusal::Failed, 500,
                          std::string("statement failed: ") + sqlite3_errmsg(db));
  }
}

bool isBlankStatement(std::string_view text) {
  // An empty text counts as blank too, since all_of is true of an empty range.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

StatementGate::StatementGate(const Limits &limits) : limits_(limits) {
  const std::string uri = memoryDatabaseName();
  tables_ = openUri(uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  execSql(tables_.get(), kStoreTablesSql);
  db_ = openUri(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  for (const char *schema : {kNodeSchema, kDeploySchema}) {
    // The one database is attached once under each schema name, so that statements can qualify
    // their tables as they do on a query connection.
    Statement attach = prepare(db_.get(), (std::string("ATTACH DATABASE ?1 AS ") + schema).c_str());
    sqlite3_bind_text(attach.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    checkSqlite(db_.get(), sqlite3_step(attach.get()), "cannot attach the gate's tables");
  }
  execSql(db_.get(), "PRAGMA query_only = ON");
  checkSqlite(db_.get(), registerHubLike(db_.get()), "cannot register LIKE");
  allowList_ = std::make_unique<TableAllowList>(db_.get(), &guard_);
  // Leaves room for the EXPLAIN prefix beside the longest text check admits, capped because
  // sqlite3_limit takes an int.
  const int statementLimit = static_cast<int>(std::min<std::size_t>(
      limits_.maxStatementBytes + TableAllowList::kExplainPrefix.size(), INT_MAX));
  installStatementGuard(db_.get(), &guard_, statementLimit);
  checkSqlite(db_.get(), registerBoundedFunctions(db_.get(), &guard_),
              "cannot register the bounded text functions");
}

// Defined here because the header only declares TableAllowList, and unique_ptr needs the complete
// type to delete it.
StatementGate::~StatementGate() = default;

GateVerdict StatementGate::check(std::string_view text) {
  if (text.size() > limits_.maxStatementBytes)
    return refusal(StatementRefusal::TooLong, "the statement is longer than " +
                                                  std::to_string(limits_.maxStatementBytes) +
                                                  " bytes");
  if (isBlankStatement(text))
    return refusal(StatementRefusal::Malformed, "the statement is empty");
  // SQLite stops reading at a NUL, so whatever followed it would go unexamined.
  if (text.find('\0') != std::string_view::npos)
    return refusal(StatementRefusal::Malformed, "the statement holds a NUL character");

  sqlite3 *db = db_.get();
  // Must precede the prepare: the authorizer keeps the first refusal it records, so one left from
  // an earlier text would be blamed on this one.
  guard_.arm(limits_.timeoutMs);
  sqlite3_stmt *raw = nullptr;
  const char *tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()), 0, &raw, &tail);
  Statement stmt(raw);
  if (rc != SQLITE_OK)
    return prepareFailure();
  // A text of comments or a lone semicolon is not blank, yet compiles without error to no
  // statement.
  if (!stmt)
    return refusal(StatementRefusal::Malformed, "the statement is empty");
  // For "SELECT 1; SELECT 2" tail stands after the semicolon and rest is 9; the remainder compiles
  // to a statement, so the text is refused. A trailing space or comment yields none and is let
  // through.
  const auto rest = static_cast<int>(text.data() + text.size() - tail);
  if (rest > 0) {
    sqlite3_stmt *next = nullptr;
    const int nextRc = sqlite3_prepare_v3(db, tail, rest, 0, &next, nullptr);
    Statement owned(next);
    if (nextRc != SQLITE_OK || owned)
      return refusal(StatementRefusal::NotAllowed, "exactly one statement is allowed");
  }
  // EXPLAIN needs its own test, since SQLite reports EXPLAIN of a SELECT as read-only.
  if (sqlite3_stmt_isexplain(stmt.get()) != 0 || sqlite3_stmt_readonly(stmt.get()) == 0)
    return refusal(StatementRefusal::NotAllowed, kOnlySelect);
  // The authorizer admits a read that comes without a schema, so those tables are settled here.
  const std::string notAllowed = allowList_->check(db, text);
  if (!notAllowed.empty())
    return failed(notAllowedStatement(notAllowed));

  GateVerdict verdict;
  const int columns = sqlite3_column_count(stmt.get());
  for (int i = 0; i < columns; ++i) {
    const char *name = sqlite3_column_name(stmt.get(), i);
    const std::string_view view = name != nullptr ? name : "";
    const std::string bad = badColumnName(i, view);
    if (!bad.empty())
      return refusal(StatementRefusal::Malformed, bad);
    // The name is copied, as SQLite's pointer ends with stmt.
    verdict.columns.emplace_back(view);
  }
  // SQLite reads an unbound parameter as NULL; PostgreSQL fails.
  if (sqlite3_bind_parameter_count(stmt.get()) > 0)
    return refusal(StatementRefusal::NotAllowed,
                   "PostgreSQL would read it differently: a parameter");
  const std::string difference = dialectDifference(text);
  if (!difference.empty())
    return refusal(StatementRefusal::NotAllowed, difference);
  if (text.find('"') != std::string_view::npos) {
    const std::string quotedString = quotedStringIn(text);
    // A stop or timeout during the second compilation also leaves an error text, so the flags are
    // read first; otherwise it would be reported as a quoted string.
    if (guard_.stopped || guard_.timedOut)
      return prepareFailure();
    if (!quotedString.empty())
      return refusal(StatementRefusal::NotAllowed,
                     "PostgreSQL would read it differently: a double-quoted string (" +
                         quotedString + ")");
  }
  verdict.passed = true;
  return verdict;
}

// SQLite reads a double-quoted name that names no column as a string, as
// the SQLite engine's connections do, so the checks above see what they
// see.  For PostgreSQL it is a name: "xmin" would run there as a system
// column.  The answer is SQLite's error for the text compiled without such
// strings, empty when it compiles.
std::string StatementGate::quotedStringIn(std::string_view text) {
  sqlite3 *db = db_.get();
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_stmt *raw = nullptr;
  const int rc =
      sqlite3_prepare_v3(db, text.data(), static_cast<int>(text.size()), 0, &raw, nullptr);
  Statement stmt(raw);
  // Copied before the next call on db, which may replace the message. The setting is then restored
  // on success and failure alike, because check's first compilation relies on it.
  std::string error = rc == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(db));
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
  return error;
}

// As the SQLite engine answers a statement that did not prepare: the
// client's error when SQLite could not compile it, else the hub's.
GateVerdict StatementGate::prepareFailure() {
  if (guard_.stopped)
    return failed(stoppingFault());
  if (guard_.timedOut)
    return failed(timeLimitFault(limits_));
  // The guard's reason comes before SQLite's error because it names the table or function that was
  // denied.
  if (!guard_.refusal.empty())
    return failed(notAllowedStatement(guard_.refusal));
  return failed(uncompiledStatement(db_.get()));
}

} // namespace monhub
