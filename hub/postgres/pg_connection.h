/*
 * A connection to PostgreSQL through libpq, with owning handles for the
 * connection and its results.
 *
 * Every value that comes from outside (a file, a client, the command line)
 * reaches the server as a parameter of a statement ($1, $2 ...), never
 * inside its text: exec() without Params is for the hub's own fixed texts.
 * The one place an outside name must be part of a text (a role in GRANT,
 * which takes no parameters) goes through quoteIdentifier().
 *
 * A Connection belongs to one thread at a time.  Failures throw pg::Error
 * with the server's words and its SQLSTATE; no message names a password.
 */
#ifndef MONHUB_PG_CONNECTION_H
#define MONHUB_PG_CONNECTION_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

namespace monhub::pg {

// A failure of libpq or of the server.
class Error : public std::runtime_error {
public:
  explicit Error(const std::string &what, std::string sqlstate = {}, bool unavailable = false)
      : std::runtime_error(what), sqlstate_(std::move(sqlstate)), unavailable_(unavailable) {}
  // The server's five-character error code, or empty when there was none
  // (libpq's own failures).
  const std::string &sqlstate() const { return sqlstate_; }
  // Whether the server could not be reached, went away or is starting or
  // stopping: the same work may succeed later on a new connection.
  bool unavailable() const { return unavailable_; }

private:
  std::string sqlstate_;
  bool unavailable_;
};

// SQLSTATEs the hub's own code looks for.
constexpr std::string_view kUniqueViolation = "23505";
constexpr std::string_view kDuplicateObject = "42710";
constexpr std::string_view kInsufficientPrivilege = "42501";
constexpr std::string_view kUndefinedTable = "42P01";
constexpr std::string_view kInvalidSchemaName = "3F000";
constexpr std::string_view kReadOnlyTransaction = "25006";
constexpr std::string_view kQueryCanceled = "57014";

struct ResultClearer {
  void operator()(PGresult *result) const { PQclear(result); }
};

// The rows of one statement.  Cells are read as text (libpq's text format)
// unless the statement asked for binary results.
class Result {
public:
  Result() = default;
  explicit Result(PGresult *result) : result_(result) {}

  int rows() const { return PQntuples(result_.get()); }
  int columns() const { return PQnfields(result_.get()); }
  std::string_view columnName(int column) const { return PQfname(result_.get(), column); }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  // The cell's bytes as the server sent them ("" for NULL).
  explicit operator bool() const { return result_ != nullptr; }
  std::string_view text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
  }
  // A bytea cell in text format, decoded.
  std::string bytes(int row, int column) const;
  // An integer cell; throws Error when it is not one.
  std::int64_t integer(int row, int column) const;
  // The rows a command changed (INSERT, UPDATE, DELETE, COPY), 0 for others.
  std::uint64_t affectedRows() const;
  PGresult *get() const { return result_.get(); }

private:
  std::unique_ptr<PGresult, ResultClearer> result_;
};

// The values of a statement's parameters, in order: $1 is the first added.
// Each value is copied, so what it was made from may go at once.
class Params {
public:
  Params &text(std::string_view value);
  // Sent in binary format, for a bytea parameter.
  Params &bytes(std::string_view value);
  Params &integer(std::int64_t value);
  Params &null();

  int count() const { return static_cast<int>(values_.size()); }
  // The arrays PQexecParams takes; valid while this object is unchanged.
  std::vector<const char *> valuePointers() const;
  std::vector<int> lengths() const;
  const std::vector<int> &formats() const { return formats_; }

private:
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  std::vector<int> formats_;
};

struct ConnectionCloser {
  void operator()(PGconn *conn) const { PQfinish(conn); }
};

class Connection {
public:
  // Connects with conninfo, a "postgresql://" URI or libpq's key=value
  // form; what it leaves out comes from libpq's environment variables,
  // service file and password file as usual.  A connection attempt gives
  // up after 10 s unless the string or PGCONNECT_TIMEOUT says otherwise.
  // Throws Error (unavailable) with libpq's reason.
  static Connection open(const std::string &conninfo);
  // The same as user, whatever role conninfo names: the query role's
  // connections are the store string's with the user replaced (its
  // password, if any, from the password file's line for that user).
  static Connection open(const std::string &conninfo, const std::string &user);

  Connection() = default;

  // Runs one or more of the hub's own fixed statements; the last one's
  // result.  Throws Error when any fails.
  Result exec(const char *sql);
  // Runs one statement with params as $1, $2 ...
  Result exec(const char *sql, const Params &params);

  // Runs one statement and hands its rows to onRow one at a time (each a
  // Result of one row), so that a large result is never held whole.
  template <typename OnRow> void forEachRow(const char *sql, OnRow &&onRow) {
    sendSingleRowQuery(sql);
    while (Result row = nextRow())
      onRow(row);
  }

  // Prepares sql under name on this connection, and runs it.
  void prepare(const char *name, const char *sql);
  Result execPrepared(const char *name, const Params &params);

  // COPY ... FROM STDIN: begin with the COPY statement, send the data in
  // pieces of any size, then end (which commits the COPY's rows to the
  // transaction) or abort with a reason (which fails the COPY and so the
  // transaction it is in).
  void beginCopy(const char *copySql);
  void putCopyData(std::string_view data);
  // The rows copied.
  std::uint64_t endCopy();
  void abortCopy(const char *reason);

  // COMMIT; throws Error when the transaction had failed and the server
  // rolled it back instead.
  void commit();

  // name as a quoted identifier ("Name" with inner quotes doubled), for
  // the texts where PostgreSQL takes no parameter.
  std::string quoteIdentifier(std::string_view name);

  // Whether the connection is still up as far as libpq knows.
  bool ok() const { return conn_ != nullptr && PQstatus(conn_.get()) == CONNECTION_OK; }
  PGconn *get() const { return conn_.get(); }

private:
  explicit Connection(PGconn *conn) : conn_(conn) {}
  void sendSingleRowQuery(const char *sql);
  // The next row of the query sendSingleRowQuery sent; an empty Result
  // after the last.  Throws Error when the query failed.
  Result nextRow();
  Result check(PGresult *result, ExecStatusType expected, const char *what);
  Error failure(PGresult *result, const char *what);

  std::unique_ptr<PGconn, ConnectionCloser> conn_;
};

// Appends value to a line of COPY's text format, with backslash, tab,
// line feed and carriage return escaped.
void appendCopyText(std::string &line, std::string_view value);

// A transaction on a connection: BEGIN now, ROLLBACK unless committed.
class Transaction {
public:
  explicit Transaction(Connection &conn, const char *begin = "BEGIN");
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;
  void commit();

private:
  Connection &conn_;
  bool open_ = true;
};

} // namespace monhub::pg

#endif
