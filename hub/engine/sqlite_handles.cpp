/*
 * Error reporting and small helpers around the SQLite C interface.
 */
#include "sqlite_handles.h"

namespace monhub {

void checkSqlite(sqlite3 *db, int rc, const std::string &what) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
    return;
  const char *message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw StoreError(what + ": " + message, db != nullptr ? sqlite3_extended_errcode(db) : rc);
}

void execSql(sqlite3 *db, const char *sql) {
  char *error = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The text is copied before sqlite3_free releases it, and released before the throw, which
    // would otherwise leak it.
    std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw StoreError(message, sqlite3_extended_errcode(db));
  }
}

Statement prepare(sqlite3 *db, const char *sql) {
  sqlite3_stmt *raw = nullptr;
  checkSqlite(db, sqlite3_prepare_v2(db, sql, -1, &raw, nullptr), "cannot prepare a statement");
  return Statement(raw);
}

int pragmaInt(sqlite3 *db, const char *sql) {
  Statement stmt = prepare(db, sql);
  int rc = sqlite3_step(stmt.get());
  checkSqlite(db, rc, sql);
  return rc == SQLITE_ROW ? sqlite3_column_int(stmt.get(), 0) : 0;
}

} // namespace monhub
