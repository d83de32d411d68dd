/*
 * COPY in text format: one line a record, tab between the values, with
 * backslash, tab, line feed and carriage return escaped (the import
 * refuses control characters anyway).  Rows are sent in blocks of about
 * 1 MiB.
 */
#include "pg_table_import.h"

#include <cstdlib>

#include "pg_store_layout.h"

namespace monhub {

namespace {

constexpr std::size_t kCopyBlockBytes = 1 << 20;

std::string lowerCase(const char *name) {
  std::string text = name;
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

const char *postgresTableOf(const ImportTable &table) {
  return &table == &kNodeImport ? pg::kNodeTable : pg::kDeployTable;
}

class PgTableSink : public ImportSink {
public:
  PgTableSink(pg::Connection &conn, const ImportTable &table)
      : conn_(conn), table_(postgresTableOf(table)) {}

  void begin(const std::vector<const ImportColumn *> &columns) override {
    columns_ = columns;
    conn_.exec("BEGIN");
    open_ = true;
    // Other writers wait (a second import would else see neither the rows
    // the first deletes nor those it adds, and keep both); readers do not.
    conn_.exec(("LOCK TABLE " + table_ + " IN EXCLUSIVE MODE").c_str());
    conn_.exec(("DELETE FROM " + table_).c_str());
    std::string names;
    for (const ImportColumn *column : columns)
      names += (names.empty() ? "" : ", ") + lowerCase(column->name);
    conn_.beginCopy(("COPY " + table_ + " (" + names + ") FROM STDIN").c_str());
    copying_ = true;
  }

  void add(const std::vector<const std::string *> &values, std::size_t) override {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i != 0)
        block_ += '\t';
      if (columns_[i]->kind == ImportColumn::Kind::kInteger)
        // As the SQLite store keeps it: "007" is 7.
        block_ += std::to_string(std::strtoll(values[i]->c_str(), nullptr, 10));
      else
        pg::appendCopyText(block_, *values[i]);
    }
    block_ += '\n';
    if (block_.size() >= kCopyBlockBytes) {
      conn_.putCopyData(block_);
      block_.clear();
    }
  }

  void commit() override {
    if (!block_.empty())
      conn_.putCopyData(block_);
    block_.clear();
    copying_ = false;
    conn_.endCopy();
    open_ = false;
    conn_.commit();
  }

  void rollBack() noexcept override {
    block_.clear();
    try {
      if (copying_)
        conn_.abortCopy("the import was abandoned");
      copying_ = false;
      if (open_)
        conn_.exec("ROLLBACK");
    } catch (const pg::Error &) {
      // A connection that is gone has lost its transaction with it.
    }
    open_ = false;
  }

private:
  pg::Connection &conn_;
  const std::string table_;
  std::vector<const ImportColumn *> columns_;
  std::string block_;
  bool open_ = false;
  bool copying_ = false;
};

} // namespace

ImportReport importPostgresTable(pg::Connection &conn, const ImportTable &table, std::istream &in) {
  PgTableSink sink(conn, table);
  ImportReport report = importTable(sink, table, in);
  // The old rows are dead now: reclaimed at once, or each import grows the
  // table by its size until autovacuum comes round (587 MB with 3 million
  // dead rows after five imports of a million nodes; 415 MB and none with
  // this); and fresh statistics for the planner.  Readers go on meanwhile;
  // another import waits.
  if (report.committed())
    conn.exec((std::string("VACUUM (ANALYZE) ") + postgresTableOf(table)).c_str());
  return report;
}

} // namespace monhub
