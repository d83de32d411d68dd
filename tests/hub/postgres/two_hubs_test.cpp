// Two monhub processes on one PostgreSQL store, end to end with the real
// programs: listnodes through moncli as the SQLite hub shows it, one
// session for both hubs, one hub killed under a load of moncli calls that
// name both, and a restart of PostgreSQL under running hubs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "hub_test_support.h"
#include "postgres_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;
using monhub::test::parseReply;
using monhub::test::post;
using monhub::test::queryOf;

constexpr char kPassword[] = "two-hubs-pw";
constexpr char kListing[] =
    "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*' "
    "AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";
const std::string kHeading = "Node,Product,Version,Online\r\n";

class TwoHubs : public EndToEnd {
protected:
  void TearDown() override {
    m_first.reset();
    m_second.reset();
    EndToEnd::TearDown();
  }

  // Makes a hub store at conninfo from the sample nodes and adds alice,
  // through the monhub program as an operator would.
  void fillStore(const std::string &conninfo, const std::string &queryRole) {
    const Result init = monhub({"init", conninfo, "--query-role", queryRole});
    ASSERT_EQ(init.status, 0) << init.err;
    const Result import = monhub({"import", conninfo, SAMPLE_NODES});
    ASSERT_EQ(import.status, 0) << import.err;
    addUser(conninfo, "alice", kPassword);
  }
  // Two hubs on the store; the list of their URLs.
  std::string serveBoth(const std::string &conninfo) {
    m_a = serveHub(m_first, conninfo);
    m_b = serveHub(m_second, conninfo);
    return m_a + "," + m_b;
  }

  Result login(const std::string &hubs) {
    return moncli({"login", "--hub", hubs, "--user", "alice", "--password-stdin"}, {},
                  std::string(kPassword) + "\n");
  }
  Result listnodes(const std::string &hubs, const std::vector<std::string> &options = {}) {
    std::vector<std::string> args{"--hub", hubs, "--output", "csv"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("listnodes");
    return moncli(args);
  }
  // The token the session file keeps for hub (as login wrote it), "" when
  // there is none.
  std::string keptToken(const std::string &hub) {
    std::ifstream in(m_home + "/config/moncli/session");
    std::string line;
    bool ours = false;
    while (std::getline(in, line)) {
      if (line.compare(0, 4, "hub=") == 0)
        ours = line.substr(4) == hub;
      else if (ours && line.compare(0, 6, "token=") == 0)
        return line.substr(6);
    }
    return "";
  }

  static std::string allRows() { return sortedLines(kHeading + expectedSampleCsv()); }

  std::unique_ptr<Background> m_first, m_second;
  std::string m_a, m_b;
};

// The store in a database of the test run's cluster.
class TwoHubsOnOneStore : public TwoHubs {
protected:
  void SetUp() override {
    TwoHubs::SetUp();
    m_database = std::make_unique<pgtest::ScratchDatabase>();
    fillStore(m_database->connectionString(), m_database->role("query"));
  }
  void TearDown() override {
    TwoHubs::TearDown();
    m_database.reset();
  }
  std::string store() const { return m_database->connectionString(); }

  std::unique_ptr<pgtest::ScratchDatabase> m_database;
};

TEST_F(TwoHubsOnOneStore, EachListsTheNodesAsTheSqliteHubDoes) {
  const std::string both = serveBoth(store());
  std::unique_ptr<Background> sqliteHub;
  const std::string sqliteStore = sampleStore();
  addUser(sqliteStore, "alice", kPassword);
  const std::string sqlite = serveHub(sqliteHub, sqliteStore);
  ASSERT_EQ(login(both).status, 0);
  ASSERT_EQ(login(sqlite).status, 0);

  // listnodes' statement has no ORDER BY, so each engine sends the rows in
  // the order it reads them: SQLite through the PRODUCT index, PostgreSQL
  // in the table's order.  The host's --sort-by, or sorted lines, make the
  // two comparable; the rows and cells must be the same.
  const Result expected = listnodes(sqlite, {"--sort-by", "Node"});
  ASSERT_EQ(expected.status, 0) << expected.err;
  EXPECT_EQ(sortedLines(expected.out), allRows());
  const Result expectedAsSent = listnodes(sqlite);
  ASSERT_EQ(expectedAsSent.status, 0) << expectedAsSent.err;
  for (const std::string &hub : {m_a, m_b}) {
    SCOPED_TRACE(hub);
    const Result sorted = listnodes(hub, {"--sort-by", "Node"});
    EXPECT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(sorted.err, "");
    EXPECT_EQ(sorted.out, expected.out);
    const Result asSent = listnodes(hub);
    EXPECT_EQ(asSent.status, 0) << asSent.err;
    EXPECT_EQ(sortedLines(asSent.out), sortedLines(expectedAsSent.out));
  }
}

TEST_F(TwoHubsOnOneStore, ASessionOfOneHubIsAcceptedByTheOtherUntilItsLogout) {
  const std::string both = serveBoth(store());

  // A login to the list: the second hub alone finds and honours it.
  ASSERT_EQ(login(both).status, 0);
  const Result second = listnodes(m_b);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(sortedLines(second.out), allRows());
  const std::string listToken = keptToken(both);
  ASSERT_EQ(listToken.size(), 64u);
  // Ended at the first hub, refused by the second at its next request.
  EXPECT_EQ(post(m_a + "/logout", "", listToken).status, 200);
  const Result refused = listnodes(m_b);
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_EQ(refused.err.compare(0, 5, "001E:"), 0) << refused.err;

  // A login to the first hub alone: its token, sent by hand, is good at
  // the second, for the session check and for a query.
  ASSERT_EQ(login(m_a).status, 0);
  const std::string token = keptToken(m_a);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(post(m_b + "/session", "", token).status, 200);
  const monhub::test::HttpAnswer listed = post(m_b + "/soap", queryOf(kListing), token);
  ASSERT_EQ(listed.status, 200) << listed.body;
  const std::string rows = expectedSampleCsv();
  EXPECT_EQ(parseReply(listed.body).rows.size(),
            static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')));
  // moncli's logout at the first: the second refuses the token next time.
  const Result out = moncli({"logout", "--hub", m_a});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(post(m_b + "/session", "", token).status, 401);
  EXPECT_EQ(post(m_b + "/soap", queryOf(kListing), token).status, 401);
}

// Runners call listnodes with both URLs while the first hub is killed.  A
// call the killed hub had in hand may fail (moncli does not send a request
// again to another hub once one took it); a call that began after the hub
// was gone, or ended before the kill, must not.
TEST_F(TwoHubsOnOneStore, NoCallFailsBeyondThoseInFlightWhenAHubIsKilled) {
  const std::string both = serveBoth(store());
  ASSERT_EQ(login(both).status, 0);
  constexpr std::size_t kRunners = 4;
  constexpr std::size_t kCallsEach = 10;
  struct Call {
    Result result;
    Clock::time_point began, ended;
  };
  std::vector<Call> calls(kRunners * kCallsEach);
  std::atomic<std::size_t> done{0};
  std::vector<std::thread> runners;
  for (std::size_t r = 0; r < kRunners; ++r)
    runners.emplace_back([&, r] {
      for (std::size_t i = 0; i < kCallsEach; ++i) {
        Call &call = calls[r * kCallsEach + i];
        call.began = Clock::now();
        call.result = listnodes(both);
        call.ended = Clock::now();
        ++done;
      }
    });
  // A quarter of the calls before the kill, so that the others run after.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
  while (done < kRunners * kCallsEach / 4 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Clock::time_point killBegan = Clock::now();
  const int killed = m_first->stop(SIGKILL);
  const Clock::time_point killEnded = Clock::now();
  for (std::thread &runner : runners)
    runner.join();
  ASSERT_EQ(killed, 128 + SIGKILL);

  int inFlight = 0, failedInFlight = 0, after = 0;
  for (const Call &call : calls) {
    const bool spansTheKill = call.began < killEnded && call.ended > killBegan;
    inFlight += spansTheKill ? 1 : 0;
    after += call.began >= killEnded ? 1 : 0;
    if (call.result.status == 0) {
      EXPECT_EQ(sortedLines(call.result.out), allRows());
      continue;
    }
    EXPECT_TRUE(spansTheKill) << "a call that did not overlap the kill failed: " << call.result.err;
    EXPECT_NE(call.result.err.find(m_a), std::string::npos) << call.result.err;
    std::printf("failed in flight: %s", call.result.err.c_str());
    ++failedInFlight;
  }
  EXPECT_GT(after, 0) << "the load ended before the kill: nothing shows the failover";
  std::printf("%zu calls, %d in flight at the kill, %d of them failed, %d after it\n",
              kRunners * kCallsEach, inFlight, failedInFlight, after);
}

// A cluster of the test's own (the script's down and up would stop every
// other test's store in the run's shared cluster).
class TwoHubsOnAPrivateCluster : public TwoHubs {
protected:
  void SetUp() override {
    TwoHubs::SetUp();
    const Result started =
        runProgram({POSTGRES_CLUSTER_SCRIPT, "start", m_cluster}, environment(), "", 180);
    ASSERT_EQ(started.status, 0) << started.err;
    fillStore(m_conninfo, "two_hubs_query");
  }
  void TearDown() override {
    TwoHubs::TearDown();
    runProgram({POSTGRES_CLUSTER_SCRIPT, "stop", m_cluster}, environment(), "", 180);
  }
  Result cluster(const char *verb) {
    return runProgram({POSTGRES_CLUSTER_SCRIPT, verb, m_cluster}, environment(), "", 180);
  }

  const std::string m_cluster = "/tmp/monhub-pg-2hubs-" + std::to_string(::getpid());
  const std::string m_conninfo = "host=" + m_cluster + " port=5432 dbname=postgres user=postgres";
};

TEST_F(TwoHubsOnAPrivateCluster, ARestartOfPostgresqlIsBusyAtEachHubAndServedAgainAfter) {
  const std::string both = serveBoth(m_conninfo);
  ASSERT_EQ(login(both).status, 0);
  ASSERT_EQ(listnodes(both, {"--retries", "0"}).status, 0);

  const Result down = cluster("down");
  ASSERT_EQ(down.status, 0) << down.err;
  // Each hub answers 503 with its reason; moncli asks both once and says
  // what each answered.
  const Result busy = listnodes(both, {"--retries", "0"});
  EXPECT_EQ(busy.status, 8) << busy.err;
  EXPECT_EQ(busy.out, "");
  for (const std::string &hub : {m_a, m_b})
    EXPECT_NE(
        busy.err.find("the hub at " + hub +
                      " cannot serve now (HTTP 503): the hub cannot reach its store; try again"),
        std::string::npos)
        << busy.err;
  EXPECT_NE(busy.err.find("no hub of " + both + " could answer"), std::string::npos) << busy.err;

  const Result up = cluster("up");
  ASSERT_EQ(up.status, 0) << up.err;
  // The same processes, the same session: the first request after the
  // server is back is served, by the first hub.
  const Result again = listnodes(both, {"--retries", "0"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(sortedLines(again.out), allRows());
  const Result second = listnodes(m_b, {"--retries", "0"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(sortedLines(second.out), allRows());
  EXPECT_EQ(m_first->stop(), 0);
  EXPECT_EQ(m_second->stop(), 0);
}

} // namespace
