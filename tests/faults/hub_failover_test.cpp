/*
 * moncli with several URLs for one hub: two monhub processes on one store,
 * one of them killed, and misbehaving hubs that answer 503, 401 or a fault
 * in front of a real one.  Which hub was asked and which answered is read
 * from moncli's trace.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

std::size_t occurrences(const std::string &text, const std::string &what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

class Failover : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    m_store = sampleStore();
    addUser(m_store, "alice", "sesame-42");
  }

  // A monhub on the test's store, on a free loopback port; its URL.
  std::string startHub(std::unique_ptr<Background> &hub) { return serveHub(hub, m_store); }
  std::string startMisbehaving(std::unique_ptr<Background> &hub, const std::string &mode,
                               const std::string &argument = "") {
    std::vector<std::string> argv{PYTHON, MISBEHAVING_HUB, mode};
    if (!argument.empty())
      argv.push_back(argument);
    hub = std::make_unique<Background>(argv, environment());
    return urlOfListening(hub->firstLine());
  }

  Result login(const std::string &hubs, const std::vector<std::string> &more = {}) {
    std::vector<std::string> args{"login", "--hub", hubs, "--user", "alice", "--password-stdin"};
    args.insert(args.end(), more.begin(), more.end());
    return moncli(args, traced(), "sesame-42\n");
  }

  // The session of a login, now said to be for the URLs of hubs: a hub
  // that cannot log anyone in stands in front of one that did.  Without a
  // login, a session that the misbehaving hubs take.
  void relabelSession(const std::string &hubs) {
    const std::string directory = m_home + "/config/moncli";
    ASSERT_EQ(system(("mkdir -p -m 700 " + directory).c_str()), 0);
    const std::string path = directory + "/session";
    std::ifstream in(path);
    std::stringstream text;
    std::string line;
    while (std::getline(in, line))
      text << (line.compare(0, 4, "hub=") == 0 ? "hub=" + hubs : line) << "\n";
    in.close();
    if (text.str().empty())
      text << "hub=" << hubs << "\nuser=alice\ntoken=t\nexpires=0\n";
    std::ofstream(path) << text.str();
    chmod(path.c_str(), 0600);
  }

  std::map<std::string, std::string> traced(std::map<std::string, std::string> vars = {}) {
    vars["RAS1_TRACE"] = "unit:hub_failover.cpp=all";
    vars["RAS1_TRACE_FILE"] = m_home + "/trace.log";
    return vars;
  }
  Result listnodes(const std::string &hubs, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"--hub", hubs, "--output", "csv", "--connect-timeout", "2"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("listnodes");
    return moncli(args, traced());
  }
  // The trace so far, and a fresh one for the next run.
  std::string takeTrace() {
    const std::string path = m_home + "/trace.log";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
  }

  std::string allRows() const {
    return sortedLines("Node,Product,Version,Online\r\n" + expectedSampleCsv());
  }

  std::string m_store;
};

// Two monhub processes on one store; the first is killed between runs.
// The run after asks the dead one once, for the session check, finds the
// other, and sends its query straight there.
TEST_F(Failover, TheNextHubAnswersWhenOneIsKilled) {
  std::unique_ptr<Background> first, second;
  const std::string a = startHub(first);
  const std::string b = startHub(second);
  const std::string both = a + "," + b;
  const Result in = login(both);
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_NE(takeTrace().find(a + " answered HTTP 200"), std::string::npos);

  const Result before = listnodes(both);
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(sortedLines(before.out), allRows());
  const std::string traceBefore = takeTrace();
  EXPECT_EQ(occurrences(traceBefore, "asking " + b), 0u) << traceBefore;

  ASSERT_EQ(first->stop(SIGKILL), 128 + SIGKILL);
  const Result after = listnodes(both);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(sortedLines(after.out), allRows());
  const std::string trace = takeTrace();
  EXPECT_NE(trace.find("no answer from " + a + ": connection refused; asking the next hub"),
            std::string::npos)
      << trace;
  EXPECT_EQ(occurrences(trace, "asking " + a), 1u) << trace; // the session check only
  EXPECT_NE(trace.find("asking " + b + "/soap"), std::string::npos) << trace;
  EXPECT_NE(trace.find(b + " answered HTTP 200"), std::string::npos) << trace;

  // A login, too, goes to the hub that answers.
  const Result again = login(both);
  EXPECT_EQ(again.status, 0) << again.err;
}

// A run of listnodes calls with both URLs while the first hub is killed:
// no call fails but the one that the first hub had in hand.
TEST_F(Failover, NoCallFailsBeyondTheOneInFlightWhenAHubIsKilled) {
  std::unique_ptr<Background> first, second;
  const std::string a = startHub(first);
  const std::string b = startHub(second);
  const std::string both = a + "," + b;
  ASSERT_EQ(login(both).status, 0);
  constexpr int kCalls = 24;
  std::atomic<int> done{0};
  std::vector<Result> runs(kCalls);
  std::thread caller([&] {
    for (Result &run : runs) {
      run = moncli({"--hub", both, "--output", "csv", "listnodes"});
      ++done;
    }
  });
  while (done < kCalls / 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  first->stop(SIGKILL);
  caller.join();
  int failed = 0;
  for (const Result &run : runs) {
    if (run.status == 0) {
      EXPECT_EQ(sortedLines(run.out), allRows());
    } else {
      ++failed;
      EXPECT_NE(run.err.find(a), std::string::npos) << run.err; // the killed hub's call
    }
  }
  EXPECT_LE(failed, 1);
}

// With no hub left, the user is told that none answered and what each
// said, not that they must log in.
TEST_F(Failover, NoHubAnsweringSaysSoForEach) {
  std::unique_ptr<Background> first, second;
  const std::string a = startHub(first);
  const std::string b = startHub(second);
  ASSERT_EQ(login(a + "," + b).status, 0);
  first->stop(SIGKILL);
  second->stop(SIGKILL);
  const Result run = listnodes(a + "," + b);
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_EQ(run.err.compare(0, 6, "099E: "), 0) << run.err;
  EXPECT_NE(run.err.find("moncli: no hub of " + a + "," + b + " could answer; no answer from " + a +
                         ": connection refused; no answer from " + b + ": connection refused\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("001E"), std::string::npos) << run.err;
}

// A hub's answer ends the request, whichever hub would come next: a 401
// is the user's refusal and a fault the statement's, on every hub of one
// store; so does a hub that took the request and did not answer in time.
// A 503 and a connection that could not be made move on.
TEST_F(Failover, MovesOnOnlyFromABusyHubOrOneOutOfReach) {
  struct Case {
    const char *mode;
    int status;
    const char *message; // how moncli's lines begin
    std::string reason;  // in them
    bool nextAsked;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"refuse_session", 2, "001E: ", "no longer accepts your session", false, {}},
      {"fault",
       8,
       "099E: ",
       "refused the request (HTTP 500): the hub failed: disk I/O error",
       false,
       {}},
      {"stall", 8, "099E: ", "cannot get an answer from the hub at ", false, {"--timeout", "2"}},
      {"busy", 0, "", "", true, {}},
      {"full_backlog", 0, "", "", true, {"--connect-timeout", "1.5"}},
  };
  std::unique_ptr<Background> real;
  const std::string b = startHub(real);
  ASSERT_EQ(login(b).status, 0);
  takeTrace();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    std::unique_ptr<Background> misbehaving;
    const std::string m = startMisbehaving(misbehaving, c.mode);
    relabelSession(m + "," + b);
    const Result run = listnodes(m + "," + b, c.options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.compare(0, std::strlen(c.message), c.message), 0) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    const std::string trace = takeTrace();
    EXPECT_EQ(trace.find("asking " + b) != std::string::npos, c.nextAsked) << trace;
    if (c.nextAsked) {
      EXPECT_EQ(sortedLines(run.out), allRows());
    }
    if (std::string(c.mode) == "full_backlog") {
      EXPECT_NE(trace.find("no answer from " + m +
                           ": no connection within 1.5 s (--connect-timeout); asking the next hub"),
                std::string::npos)
          << trace;
    }
  }
}

// A hub that says it is busy is asked again after the Retry-After it
// sent, --retries more times, and then the user sees the hub's own reason.
TEST_F(Failover, ABusyHubIsAskedAgainAndItsReasonShown) {
  std::unique_ptr<Background> hub;
  const std::string url = startMisbehaving(hub, "busy", "1");
  relabelSession(url); // no login: the misbehaving hub takes any token
  const Result run = listnodes(url, {"--retries", "2"});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_EQ(run.err.compare(0, 6, "099E: "), 0) << run.err;
  EXPECT_NE(
      run.err.find("moncli: the hub at " + url +
                   " cannot serve now (HTTP 503): the hub is busy; try again (asked 3 times)\n"),
      std::string::npos)
      << run.err;
  const std::string trace = takeTrace();
  EXPECT_EQ(occurrences(trace, "asking " + url + "/soap"), 3u) << trace;
  EXPECT_EQ(occurrences(trace, "asking again in 1000 ms"), 2u) << trace;
  EXPECT_GE(run.seconds, 1.9); // two waits of the hub's Retry-After

  // MONCLI_RETRIES=0: asked once.
  const Result once = moncli({"--hub", url, "listnodes"}, traced({{"MONCLI_RETRIES", "0"}}));
  EXPECT_EQ(once.status, 8) << once.err;
  EXPECT_EQ(occurrences(takeTrace(), "asking " + url + "/soap"), 1u);
}

TEST_F(Failover, AHubBusyOnceAnswersTheRetry) {
  std::unique_ptr<Background> hub;
  const std::string url = startMisbehaving(hub, "busy_once");
  relabelSession(url);
  const Result run = listnodes(url);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Node,Product,Version,Online\r\n"
                     "lnx000001:PV,PV,06.30.07,Y\r\nlnx000001:PV,PV,06.30.07,Y\r\n"
                     "lnx000001:PV,PV,06.30.07,Y\r\n");
  EXPECT_EQ(run.err, "");
}

// A Retry-After of an hour is waited for kMaxRetryWaitMs (5 s) at most;
// without one the wait starts at half a second.
TEST_F(Failover, RetryWaitsAreBounded) {
  std::unique_ptr<Background> hour, none;
  const std::string slow = startMisbehaving(hour, "busy", "3600");
  relabelSession(slow);
  const Result run = listnodes(slow, {"--retries", "1"});
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_NE(takeTrace().find("asking again in 5000 ms"), std::string::npos);
  EXPECT_LT(run.seconds, 30);

  const std::string plain = startMisbehaving(none, "busy", "none");
  relabelSession(plain);
  EXPECT_EQ(listnodes(plain, {"--retries", "2"}).status, 8);
  const std::string trace = takeTrace();
  EXPECT_NE(trace.find("asking again in 500 ms"), std::string::npos) << trace;
  EXPECT_NE(trace.find("asking again in 1000 ms"), std::string::npos) << trace;
}

// A login is never asked twice of a hub: its 503 is shown at once, with
// the hub's reason.
TEST_F(Failover, ALoginIsNeverRetried) {
  std::unique_ptr<Background> hub;
  const std::string url = startMisbehaving(hub, "busy_login");
  const Result run = login(url);
  EXPECT_EQ(run.status, 8) << run.err;
  EXPECT_NE(run.err.find(
                "login: the hub at " + url +
                " cannot serve now (HTTP 503): the hub is busy checking other logins; try again"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(occurrences(takeTrace(), "asking " + url + "/login"), 1u);
}

TEST_F(Failover, RetriesTakeANumberFromZeroToTen) {
  for (const char *bad : {"-1", "11", "two", "", "2x"}) {
    const Result run = moncli({"--retries", bad, "listnodes"});
    EXPECT_EQ(run.status, 64) << bad;
    EXPECT_NE(run.err.find("is not a number from 0 to 10"), std::string::npos) << run.err;
  }
  const Result variable = moncli({"listnodes"}, {{"MONCLI_RETRIES", "many"}});
  EXPECT_EQ(variable.status, 64);
  EXPECT_NE(variable.err.find("MONCLI_RETRIES: \"many\""), std::string::npos) << variable.err;
}

} // namespace
