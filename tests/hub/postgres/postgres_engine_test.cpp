// The PostgreSQL engine's own behaviour: a store it cannot reach is
// answered 503 and served again when it comes back, without a new engine;
// the time limit and a stopping hub end a statement with the SQLite
// engine's faults; statements run as the query role, read only, under the
// hub's settings.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "pg_connection.h"
#include "postgres_cluster.h"
#include "postgres_engine.h"

namespace monhub::test {
namespace {

// A statement the gate passes that runs for minutes.
const char kLongStatement[] = "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                              "WHERE n < 1000000000) SELECT count(*) AS c FROM r";

class PostgresEngine : public ::testing::Test {
protected:
  void SetUp() override {
    ProcessResult made = monhub({"init", database.connectionString(), "--query-role", role});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  }

  std::unique_ptr<Engine> engine(const Limits &limits = {}) {
    return openPostgresEngine(database.connectionString(), limits, role);
  }

  // Ends every other connection to the database, as a restart does.
  void dropConnections() {
    admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
               "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  }
  // A database that takes no new connection, as a server that is down.
  void allowConnections(bool allowed) {
    pg::Connection cluster = pg::Connection::open(pgtest::clusterConnectionString());
    cluster.exec(("ALTER DATABASE " + admin.quoteIdentifier(database.name()) +
                  " ALLOW_CONNECTIONS " + (allowed ? "true" : "false"))
                     .c_str());
  }

  pgtest::ScratchDatabase database;
  std::string role = database.role("query");
  pg::Connection admin = pg::Connection::open(database.connectionString());
};

TEST_F(PostgresEngine, AnswersBusyWhileTheStoreIsGoneAndServesAgainWhenItIsBack) {
  auto hub = engine();
  const char *statement = "SELECT count(*) AS n FROM Q7SRV.INODESTS";
  ASSERT_EQ(hub->execute(statement).httpStatus, 200);
  // A restart ends the kept connections: the next statement gets a new one.
  dropConnections();
  const Reply afterRestart = hub->execute(statement);
  EXPECT_EQ(afterRestart.httpStatus, 200) << afterRestart.soap;
  allowConnections(false);
  dropConnections();
  for (int i = 0; i < 2; ++i) {
    const Reply gone = hub->execute(statement);
    EXPECT_EQ(gone.httpStatus, 503) << gone.soap;
    EXPECT_NE(gone.soap.find("hub store unavailable"), std::string::npos) << gone.soap;
    EXPECT_EQ(gone.refusal, StatementRefusal::Busy);
  }
  allowConnections(true);
  const Reply back = hub->execute(statement);
  EXPECT_EQ(back.httpStatus, 200) << back.soap;
  EXPECT_NE(back.soap.find("<n>0</n>"), std::string::npos) << back.soap;
}

TEST_F(PostgresEngine, StopsAStatementAtTheTimeLimitAsTheSqliteEngineDoes) {
  Limits limits;
  limits.timeoutMs = 300;
  const Reply stopped = engine(limits)->execute(kLongStatement);
  EXPECT_EQ(stopped.httpStatus, 500) << stopped.soap;
  EXPECT_NE(stopped.soap.find("statement stopped: it ran past the time limit of 300 ms"),
            std::string::npos)
      << stopped.soap;
  EXPECT_EQ(stopped.refusal, StatementRefusal::TimeLimit);
}

// The query role's temp_file_limit (set by init; here made small) stops a
// statement whose sort spills past it, with the SQLite engine's words.
TEST_F(PostgresEngine, StopsAStatementPastTheTemporaryStorageLimit) {
  admin.exec(("ALTER ROLE " + admin.quoteIdentifier(role) + " IN DATABASE " +
              admin.quoteIdentifier(database.name()) + " SET temp_file_limit = '1MB'")
                 .c_str());
  Limits limits;
  limits.maxStatementTempBytes = 1024 * 1024;
  const Reply stopped =
      engine(limits)->execute("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                              "WHERE n < 2000000) SELECT n FROM r ORDER BY n DESC "
                              "LIMIT 1 OFFSET 1999998");
  EXPECT_EQ(stopped.httpStatus, 500) << stopped.soap;
  EXPECT_NE(stopped.soap.find("statement stopped: it needs more than 1 MiB of temporary storage"),
            std::string::npos)
      << stopped.soap;
  EXPECT_EQ(stopped.refusal, StatementRefusal::TempStorage);
}

TEST_F(PostgresEngine, InterruptStopsRunningAndLaterStatements) {
  auto hub = engine();
  Reply running;
  std::thread statement([&] { running = hub->execute(kLongStatement); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  hub->interrupt();
  statement.join();
  EXPECT_EQ(running.httpStatus, 503) << running.soap;
  EXPECT_NE(running.soap.find("the hub is stopping"), std::string::npos) << running.soap;
  EXPECT_EQ(running.refusal, StatementRefusal::Stopping);
  const Reply later = hub->execute("SELECT 1 AS a");
  EXPECT_EQ(later.httpStatus, 503);
  EXPECT_EQ(later.refusal, StatementRefusal::Stopping);
}

TEST_F(PostgresEngine, ServesManyThreadsAtOnceAlike) {
  ASSERT_EQ(monhub({"import", database.connectionString(), "-"},
                   "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\n"
                   "a:PV,PV,1,h,Y,\nb:HW,HW,2,h,N,\nc:RJ,RJ,3,h,Y,\n")
                .exitCode,
            0);
  auto hub = engine();
  const char *statement = "SELECT NODE, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*' "
                          "ORDER BY NODE";
  const std::string expected = hub->execute(statement).soap;
  ASSERT_NE(expected.find("rows=\"3\""), std::string::npos) << expected;
  std::vector<std::thread> clients;
  std::vector<int> same(8, 0);
  for (std::size_t t = 0; t < same.size(); ++t)
    clients.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i)
        same[t] += hub->execute(statement).soap == expected ? 1 : 0;
    });
  for (std::thread &client : clients)
    client.join();
  for (int count : same)
    EXPECT_EQ(count, 40);
}

TEST_F(PostgresEngine, RunsAsTheQueryRolesOwnLogin) {
  auto hub = engine();
  // The gate lets none of these through: current_user is not a function of
  // SQLite's, SET is not a SELECT.
  EXPECT_EQ(hub->execute("SELECT current_user AS u").httpStatus, 400);
  EXPECT_EQ(hub->execute("SET ROLE postgres").httpStatus, 400);
  ASSERT_EQ(hub->execute("SELECT count(*) AS n FROM Q7SRV.INODESTS").httpStatus, 200);
  // The engine's connection is the query role's own login, kept for reuse.
  pg::Result sessions =
      admin.exec("SELECT usename FROM pg_stat_activity WHERE datname = current_database() "
                 "AND pid <> pg_backend_pid() AND backend_type = 'client backend'");
  ASSERT_EQ(sessions.rows(), 1);
  EXPECT_EQ(sessions.text(0, 0), role);
}

TEST_F(PostgresEngine, MonhubQueryRunsOnAConnectionString) {
  const std::string store = database.connectionString();
  ASSERT_EQ(monhub({"import", store, "-"},
                   "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nlnx01:PV,PV,1,h,Y,\n")
                .exitCode,
            0);
  ProcessResult listed = monhub({"query", store,
                                 "SELECT NODE, Q7ONLINE = 'Y' AS UP FROM Q7SRV.INODESTS WHERE NODE "
                                 "LIKE 'LNX*'"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("<Row><NODE>lnx01:PV</NODE><UP>1</UP></Row>"), std::string::npos)
      << listed.out;
  ProcessResult refused = monhub({"query", store, "SELECT name FROM monhub_credentials.users"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("statement refused"), std::string::npos) << refused.out;
  // A password on the command line is refused before anything connects.
  ProcessResult password =
      monhub({"query", "postgresql://monhub:secret@localhost/hub", "SELECT 1 AS a"});
  EXPECT_EQ(password.exitCode, 2) << password.err;
  EXPECT_EQ(password.err.find("secret"), std::string::npos) << password.err;
}

TEST_F(PostgresEngine, OpenTakesTheQueryRoleInitNamed) {
  auto hub = Engine::open(database.connectionString());
  EXPECT_EQ(hub->execute("SELECT count(*) AS n FROM WPT.WPTDPLY").httpStatus, 200);
  try {
    Engine::open(pgtest::clusterConnectionString());
    FAIL() << "opened a database without a store";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("cannot open the PostgreSQL store"), std::string::npos)
        << e.what();
  }
}

TEST(PostgresEngineOpen, FailsClearlyWhenTheStoreCannotBeReached) {
  try {
    openPostgresEngine("host=/nonexistent-monhub-socket dbname=none");
    FAIL() << "opened";
  } catch (const std::runtime_error &e) {
    EXPECT_NE(std::string(e.what()).find("cannot open the PostgreSQL store"), std::string::npos)
        << e.what();
  }
}

} // namespace
} // namespace monhub::test
