/*
 * Owning handles for SQLite connections and statements, and the one way the
 * hub turns a failed SQLite call into an exception.
 */
#ifndef MONHUB_SQLITE_HANDLES_H
#define MONHUB_SQLITE_HANDLES_H

#include <memory>
#include <stdexcept>
#include <string>

#include <sqlite3.h>

namespace monhub {

struct ConnectionCloser {
  void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};

using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A failure of the store, with SQLite's own words for it and, when SQLite
// reported it, its extended result code.
class StoreError : public std::runtime_error {
public:
  explicit StoreError(const std::string &what, int code = 0)
      : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  // Whether another connection held the lock too long.
  bool busy() const { return (code_ & 0xFF) == SQLITE_BUSY || (code_ & 0xFF) == SQLITE_LOCKED; }
  // The code of a store that cannot be reached now (a database server
  // down or restarting), which a later request may find back.
  static constexpr int kUnreachable = -1;
  bool unreachable() const { return code_ == kUnreachable; }

private:
  int code_;
};

// Throws StoreError "what: <SQLite's message>" unless rc is one of the
// success codes.
void checkSqlite(sqlite3 *db, int rc, const std::string &what);

// Runs SQL without results (DDL, PRAGMA, transaction control).
void execSql(sqlite3 *db, const char *sql);

// Prepares one statement; throws StoreError naming the failure.
Statement prepare(sqlite3 *db, const char *sql);

// The integer in the first column of the first row of sql (a PRAGMA that
// reads a header field), 0 when there is no row; throws StoreError.
int pragmaInt(sqlite3 *db, const char *sql);

} // namespace monhub

#endif
