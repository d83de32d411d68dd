/*
 * What a client's statement may read, checked on its compiled program.
 *
 * SQLite's authorizer is asked about the columns a statement reads, but not
 * about every table it opens: a table joined only through USING columns, or
 * counted with count(*), reaches the authorizer without a schema name or
 * not at all.  So the engine also looks at the program SQLite compiled
 * (EXPLAIN): every b-tree it opens must be the node status table in schema
 * Q7SRV, the deployment table in schema WPT, or an index of one of them.
 * Table expressions of the statement itself (common table expressions,
 * subqueries, sorts) live in ephemeral tables and pass; so does nothing
 * else: not the same tables under main or the other schema, not the
 * schema tables, not temp, not a virtual table.
 */
#ifndef MONHUB_TABLE_ALLOW_LIST_H
#define MONHUB_TABLE_ALLOW_LIST_H

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

namespace monhub {

struct GuardState;

class TableAllowList {
public:
  // What check() puts before a statement; the connection's limit on SQL
  // text must leave room for it.
  static constexpr std::string_view kExplainPrefix = "EXPLAIN ";

  // Learns where the two hub tables and their indexes live in db, a query
  // connection whose authorizer (when installed) reports to guard.  Throws
  // StoreError.
  TableAllowList(sqlite3 *db, GuardState *guard);

  // Empty when the statement text, which prepared on db, opens only what
  // the list allows; otherwise why not, e.g. "reading main.users is not
  // allowed".  Runs with db's authorizer as it is.
  //
  // Which tables a text opens follows from its names and the schema alone,
  // and the schema of a store does not change under a query connection, so
  // texts found allowed are remembered (up to a bound on their bytes):
  // clients send the same few texts again and again, and the check costs
  // about as much as preparing the statement itself.
  std::string check(sqlite3 *db, std::string_view text);

private:
  struct AllowedTree {
    int database; // the index SQLite gives the schema (0 main, 1 temp, ...)
    int rootPage;
  };

  std::string checkProgram(sqlite3 *db, std::string_view text);
  void learn(sqlite3 *db);
  bool allowed(int database, int rootPage) const;
  static std::string nameOf(sqlite3 *db, int database, int rootPage);

  GuardState *guard_;
  std::vector<AllowedTree> allowed_;
  std::string explain_; // "EXPLAIN " and the statement, reused
  std::unordered_set<std::string> allowedTexts_;
  std::size_t allowedTextBytes_ = 0;
};

} // namespace monhub

#endif
