/*
 * The PostgreSQL engine: the gate, a pool of connections, one read-only
 * transaction per statement, and the rows streamed into the rowset.
 */
#include "postgres_engine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "hub_sql.h"
#include "pg_connection.h"
#include "pg_connection_pool.h"
#include "pg_store_layout.h"
#include "rowset_writer.h"
#include "soap_envelope.h"
#include "statement_gate.h"
#include "store_address.h"

namespace monhub {

namespace {

// Connections and gates kept for reuse; more are made under load.
constexpr std::size_t kIdle = 8;
// Working memory of one sort or hash before it spills to temporary files.
constexpr const char *kWorkMem = "16MB";

// PostgreSQL's type oids of the cells written otherwise than sent.
constexpr Oid kBoolOid = 16;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// A real as SQLite writes it: 15 significant digits, and always a decimal
// point ("3.0", "1.0e+20").  PostgreSQL sends at most 15 digits already
// (extra_float_digits = 0).
std::string sqliteReal(std::string_view text) {
  if (text == "Infinity")
    return "Inf";
  if (text == "-Infinity")
    return "-Inf";
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string out = buffer;
  if (out.find_first_of(".n") == std::string::npos) {
    const std::size_t exponent = out.find('e');
    out.insert(exponent == std::string::npos ? out.size() : exponent, ".0");
  }
  return out;
}

struct CellConversion {
  std::vector<Oid> types;
  std::string scratch;

  // The cell's text as the SQLite hub writes it.
  std::string_view convert(int column, std::string_view text) {
    switch (types[static_cast<std::size_t>(column)]) {
    case kBoolOid:
      return text == "t" ? "1" : "0";
    case kFloat4Oid:
    case kFloat8Oid:
      scratch = sqliteReal(text);
      return scratch;
    case kNumericOid:
      // An integer stays one (sum of bigints); a fraction is SQLite's real.
      if (text.find('.') == std::string_view::npos)
        return text;
      scratch = sqliteReal(text);
      return scratch;
    default:
      return text;
    }
  }
};

struct ResultDeleter {
  void operator()(PGresult *result) const { PQclear(result); }
};
using OwnedResult = std::unique_ptr<PGresult, ResultDeleter>;

std::string trimmed(const char *message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  constexpr std::string_view kErrorPrefix = "ERROR:  ";
  if (text.compare(0, kErrorPrefix.size(), kErrorPrefix) == 0)
    text.erase(0, kErrorPrefix.size());
  return text;
}

class PostgresEngine final : public Engine {
public:
  PostgresEngine(std::string conninfo, const Limits &limits, std::string queryRole)
      : conninfo_(std::move(conninfo)), limits_(limits),
        pool_(
            conninfo_, kIdle, [this](pg::Connection &conn) { setUp(conn); },
            queryRole.empty() ? storeQueryRole(conninfo_) : std::move(queryRole)) {
    // Fails here, with PostgreSQL's own message, rather than on first use.
    try {
      pool_.lease();
    } catch (const pg::Error &e) {
      throw std::runtime_error(std::string("cannot open the PostgreSQL store: ") + e.what());
    }
    releaseGate(std::make_unique<StatementGate>(limits_));
  }

  Reply execute(std::string_view statement) override {
    if (stopping_.load())
      return stoppingFault();
    std::unique_ptr<StatementGate> gate = acquireGate();
    GateVerdict verdict = gate->check(statement);
    releaseGate(std::move(gate));
    if (!verdict.passed)
      return std::move(verdict.fault);
    try {
      // A kept connection that a restart of the server broke fails before
      // any row was read: the pool tries a new one.
      return pool_.run([&](pg::Connection &conn) { return run(conn, statement, verdict.columns); });
    } catch (const pg::Error &e) {
      return storeFailure(e.what(), e.sqlstate(), e.unavailable());
    }
  }

  void interrupt() override {
    stopping_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    for (PGcancel *running : running_) {
      char error[256];
      PQcancel(running, error, sizeof error);
    }
  }

private:
  // Marks conn as running a client's statement while it lives, so that
  // interrupt() can cancel it from another thread: the cancel handle is
  // made here, by the connection's own thread, and PQcancel() may use it
  // from any.
  class Running {
  public:
    Running(PostgresEngine &engine, PGconn *conn) : engine_(engine), cancel_(PQgetCancel(conn)) {
      std::lock_guard<std::mutex> lock(engine_.mutex_);
      if (cancel_ != nullptr)
        engine_.running_.insert(cancel_);
    }
    ~Running() {
      std::lock_guard<std::mutex> lock(engine_.mutex_);
      engine_.running_.erase(cancel_);
      PQfreeCancel(cancel_);
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    // Stops the statement that conn runs now.
    void cancel() const {
      char error[256];
      if (cancel_ != nullptr)
        PQcancel(cancel_, error, sizeof error);
    }

  private:
    PostgresEngine &engine_;
    PGcancel *cancel_;
  };

  Reply run(pg::Connection &conn, std::string_view statement,
            const std::vector<std::string> &columns) {
    Running running(*this, conn.get());
    // One round trip: the statement is its own transaction, read only by
    // the session's default, under the session's time limit and search
    // path (setUp).  On a connection that turns out broken, before any
    // row, it throws pg::Error: the caller's pool tries a new connection.
    const std::string text(statement);
    if (PQsendQueryParams(conn.get(), text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) ==
            0 ||
        PQsetSingleRowMode(conn.get()) == 0) {
      const std::string why = trimmed(PQerrorMessage(conn.get()));
      if (!conn.ok())
        throw pg::Error(why, "", true);
      return storeFailure(why, "", false);
    }
    Reply reply = streamRows(conn, columns);
    finishStatement(conn, running);
    return reply;
  }

  // Takes the statement's rows into a rowset, and stops the statement
  // when the rowset needs no more.
  Reply streamRows(pg::Connection &conn, const std::vector<std::string> &columns) {
    std::vector<std::string_view> names(columns.begin(), columns.end());
    RowsetBuilder rowset(limits_);
    try {
      if (!rowset.setColumns(names))
        return refusedStatement(StatementRefusal::Malformed, rowset.take().detail);
      CellConversion cells;
      for (;;) {
        OwnedResult result(PQgetResult(conn.get()));
        if (!result)
          return statementFault(StatementRefusal::Failed, 500,
                                "statement failed: the store sent no result");
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_FATAL_ERROR) {
          const char *code = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
          const std::string state = code != nullptr ? code : "";
          const std::string message = trimmed(PQresultErrorMessage(result.get()));
          // What follows the error tells whether the server went away.
          while (OwnedResult rest{PQgetResult(conn.get())})
            ;
          if (!conn.ok() && rowset.rows() == 0)
            throw pg::Error(message, state, true);
          return storeFailure(message, state, !conn.ok());
        }
        if (PQnfields(result.get()) != static_cast<int>(columns.size()))
          return statementFault(StatementRefusal::Failed, 500,
                                "statement failed: the store's columns are not the gate's");
        if (status == PGRES_TUPLES_OK)
          break;
        if (status != PGRES_SINGLE_TUPLE)
          return statementFault(StatementRefusal::Failed, 500,
                                "statement failed: an unexpected result from the store");
        if (cells.types.empty())
          for (int i = 0; i < PQnfields(result.get()); ++i)
            cells.types.push_back(PQftype(result.get(), i));
        if (stopping_.load())
          return stoppingFault();
        if (!rowset.startRow() || !addRow(result.get(), cells, rowset))
          break;
        if (!rowset.endRow())
          break;
      }
      RowsetResult done =
          rowset.outcome() == RowsetOutcome::kComplete ? rowset.finish() : rowset.take();
      if (done.outcome == RowsetOutcome::kBadCell)
        return statementFault(StatementRefusal::Failed, 500, "statement failed: " + done.detail);
      return Reply{200, std::move(done.soap), std::move(done.memory)};
    } catch (const RowsetOverBudget &) {
      // Other replies hold the memory now; it comes back as they are read.
      return statementFault(StatementRefusal::Busy, 503, kBusyReason);
    }
  }

  static bool addRow(PGresult *row, CellConversion &cells, RowsetBuilder &rowset) {
    const int columns = PQnfields(row);
    for (int i = 0; i < columns; ++i) {
      if (PQgetisnull(row, 0, i) != 0) {
        rowset.addNull();
        continue;
      }
      const std::string_view text(PQgetvalue(row, 0, i),
                                  static_cast<std::size_t>(PQgetlength(row, 0, i)));
      if (!rowset.addText(cells.convert(i, text)))
        return false;
    }
    return true;
  }

  // Ends the statement, whatever it came to: what is still on its way is
  // cancelled and read, which ends its transaction.
  static void finishStatement(pg::Connection &conn, const Running &running) {
    if (PQisBusy(conn.get()) != 0 || PQtransactionStatus(conn.get()) == PQTRANS_ACTIVE)
      running.cancel();
    while (OwnedResult rest{PQgetResult(conn.get())})
      ;
  }

  // The fault for a statement PostgreSQL failed, by its SQLSTATE.  The
  // server is asked only what the gate passed, so a refusal of its own is
  // rare: a privilege the query role lacks is the hub's rule, any other
  // error of class 42 one the statement's text makes (it does not compile
  // there), as SQLite's compile errors are.
  Reply storeFailure(const std::string &message, const std::string &state, bool unavailable) {
    if (unavailable || state.compare(0, 2, "08") == 0 || state.compare(0, 3, "57P") == 0 ||
        state == "53300")
      return statementFault(StatementRefusal::Busy, 503, "hub store unavailable: " + message);
    if (state == pg::kQueryCanceled) {
      if (stopping_.load())
        return stoppingFault();
      return timeLimitFault(limits_);
    }
    // temp_file_limit
    if (state == "53400")
      return statementTempFault(limits_);
    if (state == pg::kInsufficientPrivilege || state == pg::kReadOnlyTransaction)
      return notAllowedStatement(message);
    if (state.compare(0, 2, "42") == 0)
      return refusedStatement(StatementRefusal::Malformed, message);
    return statementFault(StatementRefusal::Failed, 500, "statement failed: " + message);
  }

  // The query role monhub init recorded, read by a role that may; the
  // query role itself may not, and is the role to take.
  static std::string storeQueryRole(const std::string &conninfo) {
    try {
      pg::Connection conn = pg::Connection::open(conninfo);
      pg::checkIsStore(conn, describePostgresStore(conninfo));
      try {
        return pg::queryRoleOf(conn);
      } catch (const pg::Error &e) {
        if (e.sqlstate() != pg::kInsufficientPrivilege)
          throw;
        return std::string(conn.exec("SELECT current_user").text(0, 0));
      }
    } catch (const pg::Error &e) {
      throw std::runtime_error(std::string("cannot open the PostgreSQL store: ") + e.what());
    }
  }

  // The session's settings: none of them can a client's statement change
  // (the gate passes no SET, and no function that sets).
  void setUp(pg::Connection &conn) {
    conn.exec("SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; "
              "SET extra_float_digits = 0; SET default_transaction_read_only = on; "
              "SET DateStyle = 'ISO, YMD'");
    conn.exec((std::string("SET work_mem = '") + kWorkMem + "'").c_str());
    conn.exec(("SET statement_timeout = " + std::to_string(limits_.timeoutMs)).c_str());
    conn.exec((std::string("SET search_path = ") + pg::kQuerySearchPath).c_str());
    limitTemporaryFiles(conn);
  }

  // temp_file_limit is for superusers to set; the store's init sets it on
  // the query role, and a connection that may set it sets the engine's.
  void limitTemporaryFiles(pg::Connection &conn) {
    const std::string kiB = std::to_string(limits_.maxStatementTempBytes / 1024);
    try {
      conn.exec(("SET temp_file_limit = " + kiB).c_str());
    } catch (const pg::Error &e) {
      if (e.sqlstate() != pg::kInsufficientPrivilege)
        throw;
    }
  }

  std::unique_ptr<StatementGate> acquireGate() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idleGates_.empty()) {
        auto gate = std::move(idleGates_.back());
        idleGates_.pop_back();
        return gate;
      }
    }
    return std::make_unique<StatementGate>(limits_);
  }

  void releaseGate(std::unique_ptr<StatementGate> gate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idleGates_.size() < kIdle)
      idleGates_.push_back(std::move(gate));
  }

  const std::string conninfo_;
  const Limits limits_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  pg::ConnectionPool pool_;
  std::vector<std::unique_ptr<StatementGate>> idleGates_;
  std::set<PGcancel *> running_;
};

} // namespace

std::unique_ptr<Engine> openPostgresEngine(const std::string &conninfo, const Limits &limits,
                                           std::string queryRole) {
  return std::make_unique<PostgresEngine>(conninfo, limits, std::move(queryRole));
}

} // namespace monhub
