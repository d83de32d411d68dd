/*
 * Loading a table of the store from a CSV file.
 *
 * An import replaces the table's contents with the file's records, in one
 * transaction: either every record is valid and the table holds exactly the
 * file, or the table is left as it was and every bad record is reported
 * with its line.  A process killed during an import leaves the store as it
 * was; the next writer rolls the unfinished transaction back.
 */
#ifndef MONHUB_TABLE_IMPORT_H
#define MONHUB_TABLE_IMPORT_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace monhub {

struct ImportColumn {
  enum class Kind { kText, kInteger, kOnlineFlag };
  const char *name;
  Kind kind;
  bool required; // the header must name it
  bool nonEmpty; // a record must give it a value
};

struct ImportTable {
  const char *table;     // in the store's main schema
  const char *keyColumn; // unique per file, or null
  std::vector<ImportColumn> columns;
  const char *rows = "";    // what its records are, for messages: "nodes"
  const char *command = ""; // the command that imports it
};

// The node status table: NODE, PRODUCT, VERSION, HOSTADDR, Q7ONLINE and
// THRUNODE, RESERVED optional.
extern const ImportTable kNodeImport;
// The deployment table: GTRANSID, RETVAL, RETMSGID, RETMSGPARM, TARGETMSN,
// NODEID, PRODUCT, COMMAND.
extern const ImportTable kDeploymentImport;

struct ImportProblem {
  std::size_t line;
  std::string message;
};

struct ImportReport {
  std::size_t rowsImported = 0;        // 0 unless the import was committed
  std::vector<ImportProblem> problems; // the first kMaxReportedProblems
  std::size_t problemCount = 0;        // all of them
  std::size_t badRecords = 0;          // records with one problem or more
  bool headerRefused = false;          // the problems are the header's
  bool committed() const { return problemCount == 0; }
};

constexpr std::size_t kMaxReportedProblems = 100;
// A field of the hub's tables is short; longer ones are refused.
constexpr std::size_t kMaxImportFieldBytes = 4096;
// The most an import into an SQLite store keeps of changed pages (about a
// million and a half nodes) before it has to write them out and so hold up
// the store's readers until it commits.
constexpr std::size_t kImportCacheKiB = 256 * 1024;

// Told of the import as it goes, for a progress display and to stop it.
// Either call may throw to end the import; the store is then left as it
// was and the exception passed on.
class ImportObserver {
public:
  virtual ~ImportObserver() = default;
  // After each record read (bad ones included), with the count so far.
  virtual void recordRead(std::size_t records) = 0;
  // Once every record is read and stored, before the commit.
  virtual void beforeCommit() {}
};

// Where the checked records of an import go: a store's table, replaced
// whole.  begin starts the replacement, add takes each good record while
// none was bad, and either commit ends it or rollBack leaves the table as
// it was (after a bad record, or when anything threw).
class ImportSink {
public:
  virtual ~ImportSink() = default;
  // columns: those of the table that the file gives, in the table's order.
  virtual void begin(const std::vector<const ImportColumn *> &columns) = 0;
  // A record's values, in the order of begin's columns; line is where it
  // began in the file.
  virtual void add(const std::vector<const std::string *> &values, std::size_t line) = 0;
  virtual void commit() = 0;
  virtual void rollBack() noexcept = 0;
};

// Imports CSV from in into table through sink; the file is checked as
// below.  Throws what the sink throws, and std::runtime_error when in
// cannot be read to its end; the sink is rolled back then.  observer may
// be null.
ImportReport importTable(ImportSink &sink, const ImportTable &table, std::istream &in,
                         ImportObserver *observer = nullptr);

// Imports CSV from in into table on db (a connection from
// openStoreForWriting).  Throws StoreError when the store fails and
// std::runtime_error when in cannot be read to its end; nothing is imported
// then.  observer may be null.
ImportReport importTable(sqlite3 *db, const ImportTable &table, std::istream &in,
                         ImportObserver *observer = nullptr);

} // namespace monhub

#endif
