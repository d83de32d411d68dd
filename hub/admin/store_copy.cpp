/*
 * The four tables of a store as rows of strings (text, an integer in
 * decimal, or raw bytes), read from one kind of store and written into
 * another.
 */
#include "store_copy.h"

#include <functional>
#include <string>
#include <vector>

#include "credential_store.h"
#include "import_record.h"
#include "pg_connection.h"
#include "pg_store_layout.h"
#include "sqlite_handles.h"
#include "store_layout.h"
#include "store_schema.h"

namespace monhub {

namespace {

// Copies a store's nodes, deployments, users and sessions, then its import records, between SQLite
// and PostgreSQL in either direction or within one kind. copyStore opens a Source and a
// Destination, requires the destination's tables to be empty, streams each table row by row as
// strings and commits once at the end. The CopyTable constants tie both sides together: a value's
// position in a Row is its column's position in the table's list, and its Cell says how it is
// encoded. Each side works inside one transaction begun in its constructor.
enum class Cell { kText, kInteger, kBytes };

// Both names are kept because they can differ: the session's user is "user" in SQLite and
// "user_name" in PostgreSQL.
struct CopyColumn {
  const char *sqlite;
  const char *postgres;
  Cell kind;
};

struct CopyTable {
  const char *sqlite;   // with its schema on a connection that attached the credentials
  const char *postgres; // with its schema
  std::vector<CopyColumn> columns;
};

// Users before sessions, which refer to them.
const CopyTable kNodes = {"main.INODESTS",
                          "q7srv.inodests",
                          {{"NODE", "node", Cell::kText},
                           {"PRODUCT", "product", Cell::kText},
                           {"HOSTADDR", "hostaddr", Cell::kText},
                           {"Q7ONLINE", "q7online", Cell::kText},
                           {"VERSION", "version", Cell::kText},
                           {"RESERVED", "reserved", Cell::kText},
                           {"THRUNODE", "thrunode", Cell::kText}}};
const CopyTable kDeployments = {"main.WPTDPLY",
                                "wpt.wptdply",
                                {{"GTRANSID", "gtransid", Cell::kText},
                                 {"RETVAL", "retval", Cell::kInteger},
                                 {"RETMSGID", "retmsgid", Cell::kText},
                                 {"RETMSGPARM", "retmsgparm", Cell::kText},
                                 {"TARGETMSN", "targetmsn", Cell::kText},
                                 {"NODEID", "nodeid", Cell::kText},
                                 {"PRODUCT", "product", Cell::kText},
                                 {"COMMAND", "command", Cell::kInteger}}};
const CopyTable kUsers = {"credentials.users",
                          "monhub_credentials.users",
                          {{"name", "name", Cell::kText},
                           {"salt", "salt", Cell::kBytes},
                           {"hash", "hash", Cell::kBytes},
                           {"iterations", "iterations", Cell::kInteger},
                           {"created", "created", Cell::kInteger}}};
const CopyTable kSessions = {"credentials.sessions",
                             "monhub_credentials.sessions",
                             {{"token_hash", "token_hash", Cell::kBytes},
                              {"user", "user_name", Cell::kText},
                              {"created", "created", Cell::kInteger},
                              {"expires", "expires", Cell::kInteger}}};
// The order of the copy. The counts array in copyStore is matched to it by index, so a change here
// needs the same change there.
const CopyTable *const kTables[] = {&kNodes, &kDeployments, &kUsers, &kSessions};

using Row = std::vector<std::string>;
using RowHandler = std::function<void(const Row &)>;

// The same list serves the reading and the writing side, which keeps positions aligned. For
// kSessions with postgres set it gives "token_hash, user_name, created, expires".
std::string columnList(const CopyTable &table, bool postgres) {
  std::string list;
  for (const CopyColumn &column : table.columns)
    list += (list.empty() ? "" : ", ") + std::string(postgres ? column.postgres : column.sqlite);
  return list;
}

class Source {
public:
  virtual ~Source() = default;
  // The Row given to onRow is overwritten by the next one, so a handler must use or copy its
  // values before it returns.
  virtual void rows(const CopyTable &table, const RowHandler &onRow) = 0;
  // What the last imports took, for the metrics of the hub that serves
  // the copy (import_record.h).
  virtual std::vector<ImportFigures> importRecords() = 0;
};

// The calls come in a fixed order: checkEmpty for the tables, then startTable, add for each row
// and endTable per table, then recordImport, and commit last. add relies on the columns that
// startTable remembered.
class Destination {
public:
  virtual ~Destination() = default;
  // Throws unless table holds no row.
  virtual void checkEmpty(const CopyTable &table) = 0;
  virtual void startTable(const CopyTable &table) = 0;
  virtual void add(const Row &row) = 0;
  virtual void endTable() = 0;
  virtual void recordImport(const ImportFigures &import) = 0;
  virtual void commit() = 0;
};

// The schema name must stay "credentials": the SQLite names in kUsers and kSessions and the import
// record calls use it. The path is bound as a parameter, so quotes in it need no escaping.
void attachCredentials(sqlite3 *db, const std::string &storePath) {
  Statement attach = prepare(db, "ATTACH DATABASE ?1 AS credentials");
  const std::string path = credentialsPathOf(storePath);
  sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
  checkSqlite(db, sqlite3_step(attach.get()), "cannot open the credentials file " + path);
}

class SqliteSource : public Source {
public:
  explicit SqliteSource(const std::string &path)
      : db_(openStoreFile(path, SQLITE_OPEN_READONLY, 5000)) {
    checkIsStore(db_.get(), path);
    attachCredentials(db_.get(), path);
    // One read transaction over both files: the copy is of one moment.
    execSql(db_.get(), "BEGIN");
  }
  // Only ends the read transaction. Nothing was written, so the result can be ignored.
  ~SqliteSource() override { sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr); }

  void rows(const CopyTable &table, const RowHandler &onRow) override {
    Statement select = prepare(
        db_.get(), ("SELECT " + columnList(table, false) + " FROM " + table.sqlite).c_str());
    Row row(table.columns.size());
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        const int column = static_cast<int>(i);
        if (table.columns[i].kind == Cell::kInteger) {
          row[i] = std::to_string(sqlite3_column_int64(select.get(), column));
          continue;
        }
        const void *data = table.columns[i].kind == Cell::kBytes
                               ? sqlite3_column_blob(select.get(), column)
                               : sqlite3_column_text(select.get(), column);
        // The length is asked after the pointer, since sqlite3_column_text may convert the value
        // and so change its size. A NULL has length 0 and arrives as an empty string.
        row[i].assign(static_cast<const char *>(data),
                      static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)));
      }
      onRow(row);
    }
    // The loop also ends on an error, so the last code is checked to tell a failed read from the
    // end of the table.
    checkSqlite(db_.get(), rc, std::string("cannot read ") + table.sqlite);
  }

  std::vector<ImportFigures> importRecords() override {
    // Qualified because the member of the same name hides the free function.
    return monhub::importRecords(db_.get(), "credentials");
  }

private:
  Connection db_;
};

class SqliteDestination : public Destination {
public:
  explicit SqliteDestination(const std::string &path) : db_(openStoreForWriting(path)) {
    openCredentialsForWriting(path); // made or checked, and closed again
    attachCredentials(db_.get(), path);
    // IMMEDIATE takes the write lock now rather than at the first insert, so no other writer can
    // add rows between checkEmpty and the commit.
    execSql(db_.get(), "BEGIN IMMEDIATE");
    open_ = true;
  }
  // Without a call to commit, everything written since the constructor is rolled back. The insert
  // is finalized first, so that no statement is still open on the connection at that point.
  ~SqliteDestination() override {
    insert_.reset();
    if (open_)
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  void checkEmpty(const CopyTable &table) override {
    if (pragmaInt(db_.get(),
                  (std::string("SELECT EXISTS (SELECT 1 FROM ") + table.sqlite + ")").c_str()) != 0)
      throw StoreError(std::string("the destination is not empty: ") + table.sqlite +
                       " holds rows; copy into a store just made by monhub init");
  }

  void startTable(const CopyTable &table) override {
    // Only a pointer is kept, so the table must outlive the calls to add. The constants in kTables
    // do.
    columns_ = &table.columns;
    std::string values;
    // Parameters count from 1: a table of four columns gets "?1, ?2, ?3, ?4", and add binds row[i]
    // to i + 1.
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      values += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    insert_ = prepare(db_.get(), (std::string("INSERT INTO ") + table.sqlite + " (" +
                                  columnList(table, false) + ") VALUES (" + values + ")")
                                     .c_str());
  }

  void add(const Row &row) override {
    sqlite3_stmt *stmt = insert_.get();
    // A statement that has been stepped must be reset before it accepts new bindings.
    sqlite3_reset(stmt);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      const std::string &value = row[i];
      switch ((*columns_)[i].kind) {
      case Cell::kInteger:
        sqlite3_bind_int64(stmt, index, std::stoll(value));
        break;
      case Cell::kBytes:
        // SQLITE_STATIC makes SQLite use the row's own memory, which is enough because the step
        // below runs before add returns. data() is not null even for an empty string, so an empty
        // value is stored as empty and not as NULL.
        sqlite3_bind_blob(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        break;
      case Cell::kText:
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        break;
      }
    }
    checkSqlite(db_.get(), sqlite3_step(stmt), "cannot store a copied row");
  }

  void endTable() override { insert_.reset(); }

  void recordImport(const ImportFigures &import) override {
    monhub::recordImport(db_.get(), "credentials", import);
  }

  void commit() override {
    // Cleared before the COMMIT, so the destructor issues no ROLLBACK even when the COMMIT throws.
    // Closing the connection then rolls back a transaction that is still open.
    open_ = false;
    execSql(db_.get(), "COMMIT");
  }

private:
  Connection db_;
  Statement insert_;
  const std::vector<CopyColumn> *columns_ = nullptr;
  bool open_ = false;
};

class PgSource : public Source {
public:
  explicit PgSource(const std::string &conninfo) : conn_(pg::Connection::open(conninfo)) {
    pg::checkIsStore(conn_, describePostgresStore(conninfo));
    // Under REPEATABLE READ all the queries see one snapshot, so the sessions read last still
    // match the users read before them, whatever the hub commits meanwhile.
    conn_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  }

  void rows(const CopyTable &table, const RowHandler &onRow) override {
    Row values(table.columns.size());
    // The handler gets one row at a time, so it reads at row index 0. Integers need no case of
    // their own, as their text is already the decimal form a Row holds.
    conn_.forEachRow(("SELECT " + columnList(table, true) + " FROM " + table.postgres).c_str(),
                     [&](const pg::Result &row) {
                       for (std::size_t i = 0; i < values.size(); ++i) {
                         const int column = static_cast<int>(i);
                         if (table.columns[i].kind == Cell::kBytes)
                           values[i] = row.bytes(0, column);
                         else
                           values[i] = std::string(row.text(0, column));
                       }
                       onRow(values);
                     });
  }

  std::vector<ImportFigures> importRecords() override { return monhub::importRecords(conn_); }

private:
  pg::Connection conn_;
};

class PgDestination : public Destination {
public:
  explicit PgDestination(const std::string &conninfo)
      : conn_(pg::Connection::open(conninfo)), transaction_(checked(conn_, conninfo)) {
    // A second copy into the same store waits, and then finds it filled.
    conn_.exec("LOCK TABLE q7srv.inodests, wpt.wptdply, monhub_credentials.users, "
               "monhub_credentials.sessions IN EXCLUSIVE MODE");
  }

  void checkEmpty(const CopyTable &table) override {
    // Runs under the locks taken in the constructor, so the answer holds until the transaction
    // ends. PostgreSQL writes a true boolean as "t".
    if (conn_.exec((std::string("SELECT EXISTS (SELECT FROM ") + table.postgres + ")").c_str())
            .text(0, 0) == "t")
      throw StoreError(std::string("the destination is not empty: ") + table.postgres +
                       " holds rows; copy into a store just made by monhub init");
  }

  void startTable(const CopyTable &table) override {
    columns_ = &table.columns;
    // From here until endTable the connection is in COPY mode and can run no other statement.
    conn_.beginCopy(
        ("COPY " + std::string(table.postgres) + " (" + columnList(table, true) + ") FROM STDIN")
            .c_str());
  }

  // Builds one line of COPY's text format: values separated by tabs and ended by a newline. Text
  // and integers go through appendCopyText; bytes are written as hex, so the two bytes 0A FF
  // become \\x0aff in the stream, which COPY reads as \x0aff.
  void add(const Row &row) override {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0)
        block_ += '\t';
      if ((*columns_)[i].kind != Cell::kBytes) {
        pg::appendCopyText(block_, row[i]);
        continue;
      }
      // bytea's hex input, its backslash escaped for COPY.
      block_ += "\\\\x";
      for (char byte : row[i]) {
        // A plain char may be negative and would then index outside digits. As unsigned, F3 gives
        // 15 and 3, hence "f3".
        const auto c = static_cast<unsigned char>(byte);
        block_ += digits[c >> 4];
        block_ += digits[c & 0xF];
      }
    }
    block_ += '\n';
    // Tested only after a whole row, so a block ends at a row's end and can exceed 1 MiB by part
    // of a row.
    if (block_.size() >= kBlockBytes) {
      conn_.putCopyData(block_);
      block_.clear();
    }
  }

  // Sends the rows left below the block size. block_ must be empty afterwards, or the next table
  // would begin with this one's rows.
  void endTable() override {
    if (!block_.empty())
      conn_.putCopyData(block_);
    block_.clear();
    conn_.endCopy();
  }

  void recordImport(const ImportFigures &import) override { monhub::recordImport(conn_, import); }

  void commit() override { transaction_.commit(); }

private:
  static constexpr std::size_t kBlockBytes = 1 << 20;

  // The store is checked before the transaction begins.
  static pg::Connection &checked(pg::Connection &conn, const std::string &conninfo) {
    pg::checkIsStore(conn, describePostgresStore(conninfo));
    return conn;
  }

  // The order of these two members matters: conn_ is opened before transaction_ is built on it,
  // and is still open when transaction_ is destroyed.
  pg::Connection conn_;
  pg::Transaction transaction_;
  const std::vector<CopyColumn> *columns_ = nullptr;
  std::string block_;
};

std::unique_ptr<Source> openSource(const StoreAddress &store) {
  if (store.postgres())
    return std::make_unique<PgSource>(store.text);
  return std::make_unique<SqliteSource>(store.text);
}

std::unique_ptr<Destination> openDestination(const StoreAddress &store) {
  if (store.postgres())
    return std::make_unique<PgDestination>(store.text);
  return std::make_unique<SqliteDestination>(store.text);
}

} // namespace

CopyReport copyStore(const StoreAddress &from, const StoreAddress &to) {
  if (from.kind == to.kind && from.text == to.text)
    throw StoreError("the source and the destination are the same store");
  // The source is opened first, so one that cannot be opened or is not a store throws before the
  // destination is touched.
  std::unique_ptr<Source> source = openSource(from);
  std::unique_ptr<Destination> destination = openDestination(to);
  // All the tables are checked before the first row is written.
  for (const CopyTable *table : kTables)
    destination->checkEmpty(*table);
  CopyReport report;
  std::size_t *counts[] = {&report.nodes, &report.deployments, &report.users, &report.sessions};
  for (std::size_t i = 0; i < std::size(kTables); ++i) {
    destination->startTable(*kTables[i]);
    source->rows(*kTables[i], [&](const Row &row) {
      destination->add(row);
      // Counted after add returns, so a row that was refused is not counted.
      ++*counts[i];
    });
    destination->endTable();
  }
  for (const ImportFigures &import : source->importRecords())
    destination->recordImport(import);
  // The only commit of the copy. An exception at any earlier point leaves this function without
  // it, so a partly filled destination is not kept.
  destination->commit();
  return report;
}

} // namespace monhub
