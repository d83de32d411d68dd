// Users and sessions on PostgreSQL: monhub user on a PostgreSQL store, and
// sessions shared by several hubs of one store, with every change seen at
// the next request on each of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

#include "hub_service.h"
#include "hub_test_support.h"
#include "password_hash.h"
#include "pg_connection.h"
#include "pg_credentials.h"
#include "postgres_cluster.h"
#include "sqlite_handles.h"

namespace monhub::test {
namespace {

// Has the characters that XML must escape, so a login works only if the hub unescapes the envelope
// before it checks the password.
constexpr char kPassword[] = "p&ss<word>";
// The same password as it is written inside an envelope. The two constants must be changed
// together.
constexpr char kPasswordXml[] = "p&amp;ss&lt;word&gt;";

LoginThrottleSettings throttleSettings() {
  LoginThrottleSettings settings;
  settings.maxConcurrentChecks = 2;
  return settings;
}

// One monhub's view of the store: its own connections to the credentials,
// its own throttle; the queries go to an SQLite engine, which these tests
// do not look at.
struct Hub {
  // Takes the engine by reference, so the engine must outlive the Hub. Only the credentials come
  // from conninfo.
  Hub(const std::string &conninfo, Engine &engine)
      : credentials(conninfo), users(credentials, 1000), sessions(credentials, 3600),
        service(engine, users, sessions, throttle) {}

  // Calls the service directly, with no HTTP server between. Without a token the authorization is
  // left empty, which is how a login is sent.
  Reply post(const std::string &path, const std::string &body, const std::string &token = "") {
    const std::string authorization = token.empty() ? "" : "Bearer " + token;
    return service.handle(HubRequest{"POST", path, authorization, body, "198.51.100.4"});
  }
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void. After a failed login the caller still gets whatever tokenOf finds in the reply.
  std::string login(const std::string &user) {
    Reply reply = post("/login", loginEnvelope(user, kPasswordXml));
    EXPECT_EQ(reply.httpStatus, 200) << reply.soap;
    return tokenOf(reply.soap);
  }
  // Gives the status alone: in these tests 200 for a valid session, 401 for one that is not, and
  // 503 when the store cannot be asked.
  int session(const std::string &token) { return post("/session", "", token).httpStatus; }

  // Members are built in this order and destroyed in reverse. The stores use the credentials and
  // the service uses everything above it, so the order must stay.
  PgCredentials credentials;
  UserStore users;
  SessionStore sessions;
  LoginThrottle throttle{throttleSettings()};
  HubService service;
};

// Two hubs in one process stand for two monhub servers on one store. They share the database and
// the query engine but no connection and no throttle, so what one learns of the other's work comes
// through PostgreSQL.
class PgCredentialsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ProcessResult made = monhub({"init", database.connectionString(), "--query-role", queryRole});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    makeStore(sqlite, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nn1:PV,PV,1,,Y,\n");
    engine = Engine::open(sqlite);
    first = std::make_unique<Hub>(database.connectionString(), *engine);
    second = std::make_unique<Hub>(database.connectionString(), *engine);
    // Added through one hub only. The tests then log alice in at either.
    first->users.add("alice", kPassword);
  }

  pgtest::ScratchDatabase database;
  std::string queryRole = database.role("query");
  ScratchDir dir;
  std::string sqlite = dir.file("hub.db");
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Hub> first;
  std::unique_ptr<Hub> second;
};

// Runs the command as separate processes while the fixture's hubs are open. Exit code 3 means that
// the user was there already or was not found, and 1 that the database is no store.
TEST_F(PgCredentialsTest, MonhubUserManagesTheUsersOfAPostgresStore) {
  const std::string store = database.connectionString();
  EXPECT_EQ(monhub({"user", "add", store, "bob"}, "secret one\n").exitCode, 0);
  ProcessResult twice = monhub({"user", "add", store, "bob"}, "secret two\n");
  EXPECT_EQ(twice.exitCode, 3);
  EXPECT_NE(twice.err.find("user bob already exists"), std::string::npos) << twice.err;
  ProcessResult listed = monhub({"user", "list", store});
  EXPECT_EQ(listed.exitCode, 0);
  // alice is there from SetUp.
  EXPECT_EQ(listed.out, "alice\nbob\n");
  EXPECT_EQ(monhub({"user", "passwd", store, "carol"}, "x\n").exitCode, 3);
  EXPECT_EQ(monhub({"user", "passwd", store, "bob"}, "secret three\n").exitCode, 0);
  // The hub was running before the other process changed the password, yet it must check against
  // the new one.
  EXPECT_TRUE(first->users.checkPassword("bob", "secret three"));
  EXPECT_FALSE(first->users.checkPassword("bob", "secret one"));
  EXPECT_EQ(monhub({"user", "delete", store, "bob"}).exitCode, 0);
  EXPECT_EQ(monhub({"user", "delete", store, "bob"}).exitCode, 3);
  EXPECT_EQ(monhub({"user", "list", store}).out, "alice\n");
  // A database without a store is refused, not filled.
  pgtest::ScratchDatabase empty;
  ProcessResult refused = monhub({"user", "list", empty.connectionString()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("not a hub store"), std::string::npos) << refused.err;
}

TEST_F(PgCredentialsTest, ALoginAtOneHubIsAcceptedByAnotherAndALogoutByNone) {
  const std::string token = first->login("alice");
  ASSERT_EQ(token.size(), 64U);
  EXPECT_EQ(second->session(token), 200);
  EXPECT_EQ(first->session(token), 200);
  // The session began at the first hub and is ended at the second, so the first must ask the store
  // again and not rely on the 200 it gave a moment ago.
  EXPECT_EQ(second->post("/logout", "", token).httpStatus, 200);
  EXPECT_EQ(first->session(token), 401);
  EXPECT_EQ(second->session(token), 401);
}

TEST_F(PgCredentialsTest, APasswordChangeOrARemovedUserIsRefusedAtTheNextRequestEverywhere) {
  const std::string beforeChange = first->login("alice");
  const std::string otherSession = second->login("alice");
  ASSERT_EQ(second->session(beforeChange), 200);
  // Sets the same password again. The sessions must end because of the change itself, not because
  // the password differs, and the later login can go on using kPasswordXml.
  ProcessResult changed = monhub({"user", "passwd", database.connectionString(), "alice"},
                                 std::string(kPassword) + "\n");
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  for (Hub *hub : {first.get(), second.get()}) {
    EXPECT_EQ(hub->session(beforeChange), 401);
    EXPECT_EQ(hub->session(otherSession), 401);
  }
  const std::string afterChange = second->login("alice");
  EXPECT_EQ(first->session(afterChange), 200);
  ASSERT_EQ(monhub({"user", "delete", database.connectionString(), "alice"}).exitCode, 0);
  EXPECT_EQ(first->session(afterChange), 401);
  EXPECT_EQ(second->session(afterChange), 401);
  // With the user gone, the right password is answered just like an invalid session.
  EXPECT_EQ(first->post("/login", loginEnvelope("alice", kPasswordXml)).httpStatus, 401);
}

TEST_F(PgCredentialsTest, TheStoreKeepsOnlyTheHashOfAToken) {
  const std::string token = first->login("alice");
  pg::Connection conn = pg::Connection::open(database.connectionString());
  pg::Result rows = conn.exec("SELECT token_hash, user_name FROM monhub_credentials.sessions");
  ASSERT_EQ(rows.rows(), 1);
  // Compared as raw bytes, since the column holds the binary hash and not its hexadecimal text.
  EXPECT_EQ(rows.bytes(0, 0), sha256(token));
  EXPECT_EQ(rows.text(0, 1), "alice");
  // Nowhere else either.
  EXPECT_EQ(conn.exec("SELECT count(*) FROM monhub_credentials.users u "
                      "WHERE position(convert_to($1, 'UTF8') IN u.hash) > 0 "
                      "   OR position(convert_to($1, 'UTF8') IN u.salt) > 0",
                      pg::Params().text(token))
                .integer(0, 0),
            0);
}

TEST_F(PgCredentialsTest, AServerThatDroppedItsConnectionsIsUsedAgainAtOnce) {
  const std::string token = first->login("alice");
  ASSERT_EQ(second->session(token), 200);
  // What a restart of the server does to the connections the hubs keep.
  pg::Connection admin = pg::Connection::open(database.connectionString());
  // Ends every other session on this database, which includes those of both hubs. The admin
  // connection spares itself, or the statement would cut off its own reply.
  admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
             "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  // The hub's connection is dead but the server is up, so the request must succeed on a new
  // connection and not be answered 503.
  EXPECT_EQ(second->session(token), 200);
  // The first hub meets its dead connection with a write, the second met it with a read.
  EXPECT_EQ(first->post("/logout", "", token).httpStatus, 200);
  EXPECT_EQ(second->session(token), 401);
}

// Eight threads, four on each hub, each open, check and end five sessions. No thread may see its
// session missing while it is open or still valid once ended.
TEST_F(PgCredentialsTest, ManyThreadsShareOneHubsConnections) {
  first->users.add("bob", kPassword);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Even threads take the first hub, odd ones the second. Threads 0, 3 and 6 use alice, so
      // both users are active on both hubs at the same time.
      Hub &hub = t % 2 == 0 ? *first : *second;
      for (int round = 0; round < 5; ++round) {
        const NewSession session = hub.sessions.open(t % 3 == 0 ? "alice" : "bob");
        for (int check = 0; check < 10; ++check)
          if (!hub.sessions.userOf(session.token))
            ++failures;
        // end must report that it removed the session, and after that the token must belong to
        // nobody.
        if (!hub.sessions.end(session.token) || hub.sessions.userOf(session.token))
          ++failures;
      }
    });
  // The threads refer to this function's locals, so all must finish before the count is read and
  // the locals go.
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(PgCredentialsTest, AStoreThatCannotBeReachedIsAnswered503) {
  // A host that begins with a slash is a directory of Unix sockets, and this one does not exist.
  // Building the hub must not fail for that: the failure belongs to the request.
  Hub unreachable("host=/nonexistent/monhub port=5432 dbname=x connect_timeout=2", *engine);
  EXPECT_EQ(unreachable.post("/login", loginEnvelope("alice", kPasswordXml)).httpStatus, 503);
  // As long as a real token but made up. The answer is 503 and not 401, because without the store
  // the hub cannot say whether a session is valid.
  EXPECT_EQ(unreachable.session(std::string(64, 'a')), 503);
  EXPECT_EQ(
      unreachable.post("/soap", queryOf("SELECT NODE FROM Q7SRV.INODESTS"), std::string(64, 'a'))
          .httpStatus,
      503);
}

// A cluster of the test's own, which it may stop and start again.
class PgRestart : public ::testing::Test {
protected:
  void SetUp() override {
    ProcessResult started = runProcess({POSTGRES_CLUSTER_SCRIPT, "start", clusterDir});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    ProcessResult made = monhub({"init", conninfo, "--query-role", "restart_query"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    makeStore(sqlite, "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE\nn1:PV,PV,1,,Y,\n");
    engine = Engine::open(sqlite);
  }
  // Runs even when SetUp failed half way, so a cluster that did start is not left behind.
  void TearDown() override { runProcess({POSTGRES_CLUSTER_SCRIPT, "stop", clusterDir}); }

  // The process id keeps test runs at the same time apart.
  const std::string clusterDir = "/tmp/monhub-pg-restart-" + std::to_string(::getpid());
  // Uses the cluster's directory as the socket directory, so the port only picks the socket file
  // in it. clusterDir must stay declared first.
  const std::string conninfo = "host=" + clusterDir + " port=5432 dbname=postgres user=postgres";
  ScratchDir dir;
  std::string sqlite = dir.file("hub.db");
  std::unique_ptr<Engine> engine;
};

TEST_F(PgRestart, AServerThatIsDownIsAnswered503AndUsedAgainOnceUp) {
  Hub hub(conninfo, *engine);
  hub.users.add("alice", kPassword);
  const std::string token = hub.login("alice");
  ASSERT_EQ(hub.session(token), 200);

  // Stops the server but keeps its data, unlike the end of the fixture: the session has to be
  // there again after "up".
  ProcessResult down = runProcess({POSTGRES_CLUSTER_SCRIPT, "down", clusterDir});
  ASSERT_EQ(down.exitCode, 0) << down.err;
  // Not 401, which would tell the client that its session is over when it is only out of reach for
  // now.
  EXPECT_EQ(hub.session(token), 503);
  EXPECT_EQ(hub.post("/login", loginEnvelope("alice", kPasswordXml)).httpStatus, 503);

  ProcessResult up = runProcess({POSTGRES_CLUSTER_SCRIPT, "up", clusterDir});
  ASSERT_EQ(up.exitCode, 0) << up.err;
  // The same hub, the same session: nothing was restarted but the server.
  EXPECT_EQ(hub.session(token), 200);
  EXPECT_EQ(hub.post("/logout", "", token).httpStatus, 200);
  EXPECT_EQ(hub.session(token), 401);
}

} // namespace
} // namespace monhub::test
