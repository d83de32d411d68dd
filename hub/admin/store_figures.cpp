// Reading a store's figures (see store_figures.h).
#include "store_figures.h"

#include <ctime>
#include <sys/stat.h>

#include "import_record.h"
#include "store_layout.h"

namespace monhub {

namespace {

// A scrape waits this long for an import's or a login's commit.
constexpr int kReadWaitMs = 2000;

// Binds parameter only when sql has a placeholder, so the plain counts can leave it out. A count
// yields one row even over an empty table, so any other step result, such as a lock held past the
// wait, is thrown as an error.
std::uint64_t countOf(sqlite3 *db, const char *sql, std::int64_t parameter = 0) {
  Statement select = prepare(db, sql);
  if (sqlite3_bind_parameter_count(select.get()) > 0)
    sqlite3_bind_int64(select.get(), 1, parameter);
  if (sqlite3_step(select.get()) != SQLITE_ROW)
    throw StoreError(std::string("cannot count: ") + sqlite3_errmsg(db), sqlite3_errcode(db));
  return static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0));
}

StoreFigures sqliteFigures(const std::string &path) {
  StoreFigures figures;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw StoreError("hub store not found: " + path);
  // The size of the store's main file alone; the credentials file is not added.
  figures.bytes = static_cast<std::uint64_t>(info.st_size);
  Connection store = openStoreFile(path, SQLITE_OPEN_READONLY, kReadWaitMs);
  figures.nodes = countOf(store.get(), "SELECT count(*) FROM main.INODESTS");
  figures.deployments = countOf(store.get(), "SELECT count(*) FROM main.WPTDPLY");
  Connection credentials =
      openStoreFile(credentialsPathOf(path), SQLITE_OPEN_READONLY, kReadWaitMs);
  // The comparison is strict: at time 1000 a session with expires 1000 is no longer counted, one
  // with 1001 is.
  figures.sessionsAlive =
      countOf(credentials.get(), "SELECT count(*) FROM sessions WHERE expires > ?1",
              static_cast<std::int64_t>(std::time(nullptr)));
  figures.imports = importRecords(credentials.get());
  return figures;
}

std::uint64_t countOf(pg::Connection &conn, const char *sql) {
  return static_cast<std::uint64_t>(conn.exec(sql).integer(0, 0));
}

StoreFigures postgresFigures(const std::string &conninfo) {
  pg::Connection conn = pg::Connection::open(conninfo);
  StoreFigures figures;
  // Covers the whole database, other schemas and indexes included, not just the tables counted
  // below.
  figures.bytes = countOf(conn, "SELECT pg_database_size(current_database())");
  figures.nodes = countOf(conn, "SELECT count(*) FROM q7srv.inodests");
  figures.deployments = countOf(conn, "SELECT count(*) FROM wpt.wptdply");
  figures.sessionsAlive = static_cast<std::uint64_t>(
      conn.exec("SELECT count(*) FROM monhub_credentials.sessions WHERE expires > $1",
                pg::Params().integer(static_cast<std::int64_t>(std::time(nullptr))))
          .integer(0, 0));
  figures.imports = importRecords(conn);
  return figures;
}

} // namespace

// Nothing is opened here: each call of the returned reader connects afresh, so a missing store
// shows only then. The lambdas hold their own copy of the address text and may outlive store.
StoreFiguresReader storeFiguresReader(const StoreAddress &store) {
  if (store.postgres())
    return [conninfo = store.text] { return postgresFigures(conninfo); };
  return [path = store.text] { return sqliteFigures(path); };
}

} // namespace monhub
