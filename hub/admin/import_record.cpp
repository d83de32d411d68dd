// The last imports' figures in the store (see import_record.h).
#include "import_record.h"

#include "credential_store.h"

namespace monhub {

namespace {

// Keeps one row per imported table with the figures of its latest import, in an SQLite credentials
// database or in PostgreSQL, and reads those rows back. The overload taking a StoreAddress picks
// the backend and opens the connection; the one taking a path opens the credentials database and
// hands over to the schema form with "main". Each backend's writer creates the table if needed
// before it upserts, while the readers check that the table exists and return an empty list if it
// does not.
constexpr const char kPgTable[] = "CREATE TABLE IF NOT EXISTS monhub_credentials.imports("
                                  "name text PRIMARY KEY, seconds double precision NOT NULL, "
                                  "ended bigint NOT NULL, rows bigint NOT NULL)";

} // namespace

// The schema name is spliced into the SQL because an identifier cannot be a bound parameter, so
// callers must pass a plain schema name. No transaction is opened here: outside one of the
// caller's, each of the two statements commits by itself.
void recordImport(sqlite3 *db, const std::string &schema, const ImportFigures &import) {
  execSql(db, ("CREATE TABLE IF NOT EXISTS " + schema +
               ".imports(name TEXT PRIMARY KEY, seconds REAL NOT NULL, ended INTEGER NOT NULL, "
               "rows INTEGER NOT NULL)")
                  .c_str());
  Statement insert = prepare(db, ("INSERT OR REPLACE INTO " + schema +
                                  ".imports(name, seconds, ended, rows) VALUES (?1, ?2, ?3, ?4)")
                                     .c_str());
  sqlite3_bind_text(insert.get(), 1, import.table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_double(insert.get(), 2, import.seconds);
  sqlite3_bind_int64(insert.get(), 3, import.endedUnix);
  sqlite3_bind_int64(insert.get(), 4, static_cast<sqlite3_int64>(import.rows));
  // An INSERT yields no rows, so SQLITE_DONE is the one successful result; a busy or full database
  // ends up in the throw.
  if (sqlite3_step(insert.get()) != SQLITE_DONE)
    throw StoreError(std::string("cannot record the import: ") + sqlite3_errmsg(db),
                     sqlite3_extended_errcode(db));
}

void recordImport(const std::string &storePath, const ImportFigures &import) {
  Connection credentials = openCredentialsForWriting(storePath);
  recordImport(credentials.get(), "main", import);
}

void recordImport(pg::Connection &admin, const ImportFigures &import) {
  admin.exec(kPgTable);
  // The primary key on name triggers the conflict branch, where EXCLUDED is the row that was
  // offered. Seconds travel as text, 1.5 as "1.500000", hence the cast.
  admin.exec("INSERT INTO monhub_credentials.imports(name, seconds, ended, rows) "
             "VALUES ($1, $2::double precision, $3, $4) ON CONFLICT (name) DO UPDATE SET "
             "seconds = EXCLUDED.seconds, ended = EXCLUDED.ended, rows = EXCLUDED.rows",
             pg::Params()
                 .text(import.table)
                 .text(std::to_string(import.seconds))
                 .integer(import.endedUnix)
                 .integer(static_cast<std::int64_t>(import.rows)));
}

void recordImport(const StoreAddress &store, const ImportFigures &import) {
  if (store.postgres()) {
    pg::Connection admin = pg::Connection::open(store.text);
    recordImport(admin, import);
  } else {
    recordImport(store.text, import);
  }
}

std::vector<ImportFigures> importRecords(sqlite3 *credentials, const std::string &schema) {
  std::vector<ImportFigures> records;
  // Looked up first because preparing a SELECT on a table that does not exist is an error, not an
  // empty result.
  Statement exists = prepare(credentials, ("SELECT 1 FROM " + schema +
                                           ".sqlite_schema WHERE type = 'table' AND "
                                           "name = 'imports'")
                                              .c_str());
  if (sqlite3_step(exists.get()) != SQLITE_ROW)
    return records;
  Statement select = prepare(
      credentials,
      ("SELECT name, seconds, ended, rows FROM " + schema + ".imports ORDER BY name DESC").c_str());
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    ImportFigures record;
    // SQLite's text pointer lasts only until the next step, so the name is copied into the record.
    record.table = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
    record.seconds = sqlite3_column_double(select.get(), 1);
    record.endedUnix = sqlite3_column_int64(select.get(), 2);
    record.rows = static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 3));
    records.push_back(std::move(record));
  }
  // The loop also ends on an error; throwing then keeps a partial list from passing as complete.
  if (rc != SQLITE_DONE)
    throw StoreError(std::string("cannot read the import records: ") + sqlite3_errmsg(credentials),
                     rc);
  return records;
}

std::vector<ImportFigures> importRecords(pg::Connection &admin) {
  std::vector<ImportFigures> records;
  // to_regclass gives NULL for an unknown table instead of failing, and a true boolean arrives as
  // the text "t".
  pg::Result exists = admin.exec("SELECT to_regclass('monhub_credentials.imports') IS NOT NULL");
  if (exists.text(0, 0) != "t")
    return records;
  pg::Result rows = admin.exec("SELECT name, seconds, ended, rows FROM "
                               "monhub_credentials.imports ORDER BY name DESC");
  for (int row = 0; row < rows.rows(); ++row) {
    ImportFigures record;
    record.table = std::string(rows.text(row, 0));
    record.seconds = std::stod(std::string(rows.text(row, 1)));
    record.endedUnix = rows.integer(row, 2);
    record.rows = static_cast<std::uint64_t>(rows.integer(row, 3));
    records.push_back(std::move(record));
  }
  return records;
}

} // namespace monhub
