// The libpq connection against the test cluster: values travel as
// parameters, failures say what failed, transactions end as they should.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pg_connection.h"
#include "pg_connection_pool.h"
#include "postgres_cluster.h"

namespace monhub::pg {
namespace {

// Exercises the connection wrapper, its transactions and its pool against a real server. Each test
// gets a scratch database and one open connection to it; tests that need a second party, such as
// another role or a session that ends the first, open more from the same connection string. Errors
// arrive as exceptions, and their unavailable() tells a lost or refused connection from a
// statement that merely failed.
class PgConnection : public ::testing::Test {
protected:
  pgtest::ScratchDatabase database;
  Connection conn = Connection::open(database.connectionString());
};

TEST_F(PgConnection, ParametersStayValuesWhateverTheyHold) {
  conn.exec("CREATE TABLE t(name text, data bytea, n bigint)");
  const std::string hostile = "x'); DROP TABLE t; --";
  // The explicit length is needed because the first byte is zero: built from the bare literal, the
  // string would be empty.
  const std::string binary("\0\x01'\\\xff", 5);
  conn.exec("INSERT INTO t VALUES ($1, $2, $3)",
            Params().text(hostile).bytes(binary).integer(-9'000'000'000'000'000'000));
  conn.exec("INSERT INTO t VALUES ($1, $2, $3)", Params().null().null().null());
  // NULLS LAST settles the order, so the checks below can rely on the row of NULLs being row 1.
  Result rows = conn.exec("SELECT name, data, n FROM t ORDER BY n NULLS LAST");
  ASSERT_EQ(rows.rows(), 2);
  EXPECT_EQ(rows.text(0, 0), hostile);
  EXPECT_EQ(rows.bytes(0, 1), binary);
  EXPECT_EQ(rows.integer(0, 2), -9'000'000'000'000'000'000);
  EXPECT_TRUE(rows.isNull(1, 0));
  EXPECT_TRUE(rows.isNull(1, 2));
  EXPECT_EQ(rows.columnName(1), "data");
}

TEST_F(PgConnection, PreparedStatementsTakeParametersToo) {
  conn.prepare("lookup", "SELECT $1::text || '!' AS said");
  for (const char *word : {"one", "it's"}) {
    Result said = conn.execPrepared("lookup", Params().text(word));
    EXPECT_EQ(said.text(0, 0), std::string(word) + "!");
  }
}

TEST_F(PgConnection, AFailureCarriesTheServersWordsAndCode) {
  try {
    conn.exec("SELECT * FROM no_such_table");
    FAIL() << "no error";
  } catch (const Error &e) {
    EXPECT_EQ(e.sqlstate(), kUndefinedTable);
    // The server answered, so the connection is still good and only the statement failed.
    EXPECT_FALSE(e.unavailable());
    EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
  }
  // The connection goes on after an error outside a transaction.
  EXPECT_EQ(conn.exec("SELECT 1").text(0, 0), "1");
}

TEST_F(PgConnection, AServerThatCannotBeReachedIsUnavailable) {
  try {
    // libpq takes a host that begins with a slash as a directory of Unix sockets, so this fails
    // without any network or name lookup.
    Connection::open("host=/nonexistent/monhub port=5432 dbname=x connect_timeout=2");
    FAIL() << "connected";
  } catch (const Error &e) {
    EXPECT_TRUE(e.unavailable());
    EXPECT_NE(std::string(e.what()).find("cannot connect to PostgreSQL"), std::string::npos);
  }
}

TEST_F(PgConnection, ATerminatedConnectionIsUnavailable) {
  const std::string pid(conn.exec("SELECT pg_backend_pid()").text(0, 0));
  // The session is ended from a second connection, so that conn learns of it only when it next
  // talks to the server.
  Connection other = Connection::open(database.connectionString());
  other.exec("SELECT pg_terminate_backend($1::int)", Params().text(pid));
  try {
    conn.exec("SELECT 1");
    FAIL() << "the terminated connection answered";
  } catch (const Error &e) {
    EXPECT_TRUE(e.unavailable()) << e.what();
  }
  EXPECT_FALSE(conn.ok());
}

TEST_F(PgConnection, ATransactionNotCommittedIsRolledBack) {
  conn.exec("CREATE TABLE t(n int)");
  {
    // Leaving the block without commit() makes the destructor roll back, which also frees conn for
    // the next transaction.
    Transaction transaction(conn);
    conn.exec("INSERT INTO t VALUES (1)");
  }
  {
    Transaction transaction(conn);
    conn.exec("INSERT INTO t VALUES (2)");
    transaction.commit();
  }
  Result rows = conn.exec("SELECT n FROM t");
  ASSERT_EQ(rows.rows(), 1);
  EXPECT_EQ(rows.text(0, 0), "2");
}

TEST_F(PgConnection, ACommitOfAFailedTransactionThrows) {
  Transaction transaction(conn);
  EXPECT_THROW(conn.exec("SELECT 1/0"), Error);
  // PostgreSQL answers COMMIT in a failed transaction with a plain ROLLBACK and no error. Unless
  // commit() turned that into an exception, the caller would believe that its work had been saved.
  EXPECT_THROW(transaction.commit(), Error);
}

TEST_F(PgConnection, CopyLoadsRowsAndAnAbortedCopyLoadsNone) {
  conn.exec("CREATE TABLE t(a text, b bigint)");
  conn.beginCopy("COPY t(a, b) FROM STDIN");
  conn.putCopyData("one\t1\n");
  // This row is split in mid-word, since pieces of COPY data need not end where rows end; the
  // server joins them before it parses.
  conn.putCopyData("tw");
  conn.putCopyData("o\t2\n");
  EXPECT_EQ(conn.endCopy(), 2U);

  conn.beginCopy("COPY t(a, b) FROM STDIN");
  conn.putCopyData("three\t3\n");
  conn.abortCopy("the input was bad");
  // The count stays at the 2 rows of the first copy, and the query also shows that conn has left
  // copy mode.
  EXPECT_EQ(conn.exec("SELECT count(*) FROM t").text(0, 0), "2");

  conn.beginCopy("COPY t(a, b) FROM STDIN");
  conn.putCopyData("four\tnot a number\n");
  // The bad number surfaces when the copy is ended, not when the data is put. COPY is one
  // statement, so one bad row discards all that it loaded.
  EXPECT_THROW(conn.endCopy(), Error);
  EXPECT_EQ(conn.exec("SELECT count(*) FROM t").text(0, 0), "2");
}

TEST_F(PgConnection, AUserGivenApartReplacesTheStringsUser) {
  // Roles belong to the whole cluster rather than to one database, so a fixed name would be shared
  // by all scratch databases on it.
  const std::string role = database.role("other");
  conn.exec(("CREATE ROLE " + role + " LOGIN").c_str());
  Connection other = Connection::open(database.connectionString(), role);
  EXPECT_EQ(other.exec("SELECT current_user").text(0, 0), role);
  // An empty user counts as none given, and the user in the connection string stays in force.
  EXPECT_EQ(
      Connection::open(database.connectionString(), "").exec("SELECT current_user").text(0, 0),
      "postgres");
}

TEST_F(PgConnection, LargeResultsComeRowByRow) {
  std::int64_t sum = 0;
  int rows = 0;
  conn.forEachRow("SELECT n FROM generate_series(1, 100000) AS n", [&](const Result &row) {
    EXPECT_EQ(row.rows(), 1);
    sum += row.integer(0, 0);
    ++rows;
  });
  EXPECT_EQ(rows, 100000);
  // 100000 * 100001 / 2 is 5000050000, more than 32 bits hold, hence the 64-bit sum.
  EXPECT_EQ(sum, 5000050000);
  // The division fails only at n = 5, when the statement is already under way, so this covers an
  // error in the middle of a result. The connection must be usable again afterwards.
  EXPECT_THROW(
      conn.forEachRow("SELECT 1/(n - 5) FROM generate_series(1, 10) AS n", [](const Result &) {}),
      Error);
  EXPECT_EQ(conn.exec("SELECT 2").text(0, 0), "2"); // the connection goes on
}

TEST_F(PgConnection, APoolOpensNoMoreThanItsBoundAndKeepsWhatItOpened) {
  ConnectionPool pool(database.connectionString(), 2, {}, {}, std::chrono::milliseconds(200));
  // The server process id identifies the physical connection behind a lease.
  auto backend = [](ConnectionPool::Lease &lease) {
    return std::string(lease->exec("SELECT pg_backend_pid()").text(0, 0));
  };
  std::string firstPid;
  {
    ConnectionPool::Lease first = pool.lease();
    ConnectionPool::Lease second = pool.lease();
    EXPECT_FALSE(first.reused());
    firstPid = backend(first);
    try {
      // Both connections are out on lease, so this call must fail rather than exceed the bound of
      // 2.
      pool.lease();
      ADD_FAILURE() << "a third connection was opened";
    } catch (const Error &e) {
      EXPECT_TRUE(e.unavailable());
    }
  }
  ConnectionPool::Lease again = pool.lease();
  EXPECT_TRUE(again.reused());
  // A connection left in a transaction is closed, not kept.
  again->exec("BEGIN");
  const std::string inTransaction = backend(again);
  { ConnectionPool::Lease released = std::move(again); }
  // Holding both leases at once covers the whole pool: had the connection with the open
  // transaction been kept, one of the two would be it.
  ConnectionPool::Lease one = pool.lease();
  ConnectionPool::Lease two = pool.lease();
  EXPECT_NE(backend(one), inTransaction);
  EXPECT_NE(backend(two), inTransaction);
  // Its server process ends once it sees the connection close.
  std::string left = "1";
  // The server notices a closed connection with some delay, so this polls up to 200 times with 10
  // ms between tries, about two seconds, before the test fails.
  for (int i = 0; i < 200 && left != "0"; ++i) {
    left = std::string(one->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int",
                                 Params().text(inTransaction))
                           .text(0, 0));
    if (left != "0")
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(left, "0") << "the connection left in a transaction was kept open";
}

TEST_F(PgConnection, QuotedIdentifiersCannotBreakOut) {
  const std::string name = conn.quoteIdentifier("a\"; DROP TABLE x; --");
  // The inner quote is doubled and the whole is wrapped in quotes, so the server reads the
  // semicolon and what follows as part of one name.
  EXPECT_EQ(name, "\"a\"\"; DROP TABLE x; --\"");
  conn.exec(("CREATE TABLE " + name + "(n int)").c_str());
  // The catalogue stores the name without quoting, so the raw text is what must be compared.
  EXPECT_EQ(conn.exec("SELECT count(*) FROM pg_tables WHERE tablename = $1",
                      Params().text("a\"; DROP TABLE x; --"))
                .text(0, 0),
            "1");
}

} // namespace
} // namespace monhub::pg
