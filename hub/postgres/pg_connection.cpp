/*
 * The libpq calls behind pg::Connection, and the one way their failures
 * become pg::Error.
 */
#include "pg_connection.h"

#include <cstdlib>
#include <cstring>

namespace monhub::pg {

namespace {

// Codes of a server that is gone, going or not there yet, and of one that
// has no room for another connection: the work may succeed later.
bool isUnavailableState(std::string_view state) {
  return state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03" ||
         state == "53300";
}

// libpq's messages end with a line break (and may hold several lines).
std::string trimmed(const char *message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// The server's notices ("relation already exists, skipping") are not the
// user's business; errors come back as results.
void ignoreNotice(void *, const char *) {}

} // namespace

std::string Result::bytes(int row, int column) const {
  std::size_t size = 0;
  unsigned char *raw = PQunescapeBytea(
      reinterpret_cast<const unsigned char *>(PQgetvalue(result_.get(), row, column)), &size);
  if (raw == nullptr)
    throw Error("cannot decode a bytea value");
  std::string value(reinterpret_cast<const char *>(raw), size);
  PQfreemem(raw);
  return value;
}

std::int64_t Result::integer(int row, int column) const {
  const char *text = PQgetvalue(result_.get(), row, column);
  char *end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0')
    throw Error(std::string("not an integer: ") + text);
  return value;
}

std::uint64_t Result::affectedRows() const {
  const char *count = PQcmdTuples(result_.get());
  return count[0] != '\0' ? std::strtoull(count, nullptr, 10) : 0;
}

Params &Params::text(std::string_view value) {
  values_.emplace_back(value);
  nulls_.push_back(false);
  formats_.push_back(0);
  return *this;
}

Params &Params::bytes(std::string_view value) {
  values_.emplace_back(value);
  nulls_.push_back(false);
  formats_.push_back(1);
  return *this;
}

Params &Params::integer(std::int64_t value) { return text(std::to_string(value)); }

Params &Params::null() {
  values_.emplace_back();
  nulls_.push_back(true);
  formats_.push_back(0);
  return *this;
}

std::vector<const char *> Params::valuePointers() const {
  std::vector<const char *> pointers;
  pointers.reserve(values_.size());
  for (std::size_t i = 0; i < values_.size(); ++i)
    pointers.push_back(nulls_[i] ? nullptr : values_[i].data());
  return pointers;
}

std::vector<int> Params::lengths() const {
  std::vector<int> lengths;
  lengths.reserve(values_.size());
  for (const std::string &value : values_)
    lengths.push_back(static_cast<int>(value.size()));
  return lengths;
}

Connection Connection::open(const std::string &conninfo) { return open(conninfo, ""); }

Connection Connection::open(const std::string &conninfo, const std::string &user) {
  // Key words are taken in order and a later one wins: the defaults come
  // before the caller's string (expanded from "dbname"), so it can
  // override them, and the user after it.  An empty value leaves a key
  // word as it was.
  const char *timeout = std::getenv("PGCONNECT_TIMEOUT");
  const bool timeoutSet = timeout != nullptr && timeout[0] != '\0';
  const char *keywords[] = {"fallback_application_name", "connect_timeout", "dbname", "user",
                            nullptr};
  const char *values[] = {"monhub", timeoutSet ? timeout : "10", conninfo.c_str(), user.c_str(),
                          nullptr};
  PGconn *raw = PQconnectdbParams(keywords, values, 1);
  if (raw == nullptr)
    throw Error("cannot connect to PostgreSQL: out of memory", {}, true);
  Connection conn(raw);
  if (PQstatus(raw) != CONNECTION_OK)
    throw Error("cannot connect to PostgreSQL: " + trimmed(PQerrorMessage(raw)), {}, true);
  PQsetNoticeProcessor(raw, ignoreNotice, nullptr);
  return conn;
}

Error Connection::failure(PGresult *result, const char *what) {
  std::string state;
  std::string message;
  if (result != nullptr) {
    const char *code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    state = code != nullptr ? code : "";
    message = trimmed(PQresultErrorMessage(result));
  }
  if (message.empty())
    message = trimmed(PQerrorMessage(conn_.get()));
  const bool unavailable = isUnavailableState(state) || PQstatus(conn_.get()) != CONNECTION_OK;
  // The server's messages begin with "ERROR:  "; the caller's words say
  // what failed.
  constexpr std::string_view kErrorPrefix = "ERROR:  ";
  if (message.compare(0, kErrorPrefix.size(), kErrorPrefix) == 0)
    message.erase(0, kErrorPrefix.size());
  return Error(std::string(what) + ": " + message, state, unavailable);
}

Result Connection::check(PGresult *raw, ExecStatusType expected, const char *what) {
  Result result(raw);
  const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  const bool done = status == expected ||
                    (expected == PGRES_COMMAND_OK && status == PGRES_TUPLES_OK) ||
                    (expected == PGRES_TUPLES_OK && status == PGRES_COMMAND_OK);
  if (!done)
    throw failure(raw, what);
  return result;
}

Result Connection::exec(const char *sql) {
  return check(PQexec(conn_.get(), sql), PGRES_COMMAND_OK, "PostgreSQL statement failed");
}

Result Connection::exec(const char *sql, const Params &params) {
  const std::vector<const char *> values = params.valuePointers();
  const std::vector<int> lengths = params.lengths();
  return check(PQexecParams(conn_.get(), sql, params.count(), nullptr, values.data(),
                            lengths.data(), params.formats().data(), 0),
               PGRES_COMMAND_OK, "PostgreSQL statement failed");
}

void Connection::sendSingleRowQuery(const char *sql) {
  if (PQsendQuery(conn_.get(), sql) != 1 || PQsetSingleRowMode(conn_.get()) != 1)
    throw failure(nullptr, "cannot send a query");
}

Result Connection::nextRow() {
  PGresult *raw = PQgetResult(conn_.get());
  if (raw == nullptr)
    return Result();
  if (PQresultStatus(raw) == PGRES_SINGLE_TUPLE)
    return Result(raw);
  // The end of the rows (an empty result), or a failure; either way the
  // null that ends the query follows.
  Result last(raw);
  while (PGresult *rest = PQgetResult(conn_.get()))
    PQclear(rest);
  if (PQresultStatus(raw) != PGRES_TUPLES_OK)
    throw failure(raw, "PostgreSQL query failed");
  return Result();
}

void appendCopyText(std::string &line, std::string_view value) {
  for (char c : value) {
    switch (c) {
    case '\\':
      line += "\\\\";
      break;
    case '\t':
      line += "\\t";
      break;
    case '\n':
      line += "\\n";
      break;
    case '\r':
      line += "\\r";
      break;
    default:
      line += c;
    }
  }
}

void Connection::prepare(const char *name, const char *sql) {
  check(PQprepare(conn_.get(), name, sql, 0, nullptr), PGRES_COMMAND_OK,
        "cannot prepare a statement");
}

Result Connection::execPrepared(const char *name, const Params &params) {
  const std::vector<const char *> values = params.valuePointers();
  const std::vector<int> lengths = params.lengths();
  return check(PQexecPrepared(conn_.get(), name, params.count(), values.data(), lengths.data(),
                              params.formats().data(), 0),
               PGRES_COMMAND_OK, "PostgreSQL statement failed");
}

void Connection::beginCopy(const char *copySql) {
  check(PQexec(conn_.get(), copySql), PGRES_COPY_IN, "cannot start a COPY");
}

void Connection::putCopyData(std::string_view data) {
  // In blocking mode libpq sends or buffers it all: 1 is done, -1 failed.
  if (PQputCopyData(conn_.get(), data.data(), static_cast<int>(data.size())) != 1)
    throw failure(nullptr, "cannot send COPY data");
}

std::uint64_t Connection::endCopy() {
  if (PQputCopyEnd(conn_.get(), nullptr) != 1)
    throw failure(nullptr, "cannot end a COPY");
  PGresult *copied = PQgetResult(conn_.get());
  // The COPY's own result is followed by the null that ends it, which
  // must be read before the connection takes another statement.
  while (PGresult *rest = PQgetResult(conn_.get()))
    PQclear(rest);
  return check(copied, PGRES_COMMAND_OK, "COPY failed").affectedRows();
}

void Connection::abortCopy(const char *reason) {
  PQputCopyEnd(conn_.get(), reason);
  while (PGresult *rest = PQgetResult(conn_.get()))
    PQclear(rest);
}

std::string Connection::quoteIdentifier(std::string_view name) {
  char *quoted = PQescapeIdentifier(conn_.get(), name.data(), name.size());
  if (quoted == nullptr)
    throw failure(nullptr, "cannot quote a name");
  std::string text(quoted);
  PQfreemem(quoted);
  return text;
}

Transaction::Transaction(Connection &conn, const char *begin) : conn_(conn) { conn_.exec(begin); }

Transaction::~Transaction() {
  if (!open_)
    return;
  // A rollback that fails (the connection is gone) leaves nothing to undo:
  // the server ends an unfinished transaction with its connection.
  PGresult *result = PQexec(conn_.get(), "ROLLBACK");
  PQclear(result);
}

void Transaction::commit() {
  open_ = false;
  conn_.commit();
}

void Connection::commit() {
  // COMMIT of a transaction that failed on the way is answered ROLLBACK,
  // not an error: what was meant to be stored was not.
  Result result = exec("COMMIT");
  if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
    throw Error("the transaction was rolled back, not committed");
}

} // namespace monhub::pg
