/*
 * The hub's rules for a client's statement, checked without the store.
 *
 * A store that SQLite does not run (PostgreSQL) gets its statements
 * checked here, by the hub's own code, before they leave the hub.  The gate
 * prepares the text on an in-memory SQLite database with the store's
 * tables (empty, attached as Q7SRV and WPT as on a query connection) under
 * the same authorizer, functions, limits and allow-list of tables as a
 * query connection of the SQLite engine, so that a statement is refused
 * with the same fault whichever engine runs it; and it refuses texts that
 * PostgreSQL would read otherwise than SQLite (dialect_check.h).  The names
 * of the result columns are SQLite's, for the rowset.
 *
 * One gate serves one thread at a time.
 */
#ifndef MONHUB_STATEMENT_GATE_H
#define MONHUB_STATEMENT_GATE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "monhub/engine.h"
#include "sqlite_handles.h"
#include "statement_guard.h"

namespace monhub {

class TableAllowList;

// The words of a refusal (400), shared by the engines.
constexpr const char *kRefused = "statement refused: ";
constexpr const char *kOnlySelect = "only SELECT of the hub's tables is allowed";

// A refusal (400): kRefused and why, for the reason given.
Reply refusedStatement(StatementRefusal refusal, std::string_view why);

// The faults that the engines give in the same words, whichever of them
// found the cause.
Reply notAllowedStatement(std::string_view what); // 400: kOnlySelect (what)
Reply stoppingFault();                            // 503: the hub is stopping
Reply timeLimitFault(const Limits &limits);       // 500: past Limits::timeoutMs
Reply statementTempFault(const Limits &limits);   // 500: past maxStatementTempBytes

// bytes as whole MiB ("16 MiB"), as the faults name the limits.
std::string inMiB(std::size_t bytes);

// The fault for a statement that SQLite did not prepare on db, once the
// guard's own findings (a stop, the time limit, the authorizer's refusal)
// are ruled out: the client's error when SQLite could not compile it (a
// syntax error, an unknown table, column or function), else the store's.
Reply uncompiledStatement(sqlite3 *db);

// Whether a text holds nothing but white space.
bool isBlankStatement(std::string_view text);

struct GateVerdict {
  bool passed = false;
  Reply fault;                      // when not passed
  std::vector<std::string> columns; // when passed: the result columns' names
};

class StatementGate {
public:
  // Throws StoreError when SQLite cannot make the database.
  explicit StatementGate(const Limits &limits);
  ~StatementGate();
  StatementGate(const StatementGate &) = delete;
  StatementGate &operator=(const StatementGate &) = delete;

  GateVerdict check(std::string_view statement);

private:
  GateVerdict prepareFailure();
  std::string quotedStringIn(std::string_view text);

  const Limits limits_;
  GuardState guard_;
  Connection tables_; // holds the in-memory tables while db_ reads them
  Connection db_;
  std::unique_ptr<TableAllowList> allowList_;
};

} // namespace monhub

#endif
