/*
 * moncli against hubs that fail it in the ways a network and a bad server
 * can: every run ends within its timeout with the failure message, the
 * reason on the next line and its exit status, and its memory stays within
 * the answer bound however much the hub sends.
 */
#include <cstring>
#include <ostream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

constexpr int kTimeoutSeconds = 3;
constexpr long kAnswerBoundMiB = 32;
constexpr long kTransferMiB = 16;
// Time for moncli to start and stop, beyond its exchange timeout.
constexpr double kSlackSeconds = 2.0;

struct Fault {
  const char *name;
  const char *mode;    // of misbehaving_hub.py
  int status;          // moncli's exit status
  const char *message; // the message moncli shows first
  const char *reason;  // found in the reason line ("" when any will do)
};

// Test names say what the hub does; so does a failure's description.
void PrintTo(const Fault &fault, std::ostream *out) { *out << fault.name; }

class MisbehavingHub : public EndToEnd, public testing::WithParamInterface<Fault> {
protected:
  // A session for url, as a login would leave it.
  void storeSession(const std::string &url) {
    const std::string dir = m_home + "/config/moncli";
    ASSERT_EQ(system(("mkdir -p -m 700 " + dir).c_str()), 0);
    const std::string file = dir + "/session";
    FILE *out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "hub=%s\nuser=alice\ntoken=t\nexpires=0\n", url.c_str());
    std::fclose(out);
    chmod(file.c_str(), 0600);
  }

  Result listnodes(const std::string &url) {
    return moncli({"--hub", url, "--timeout", std::to_string(kTimeoutSeconds), "--connect-timeout",
                   "2", "--max-answer-size", std::to_string(kAnswerBoundMiB) + "M", "listnodes"});
  }

  // What moncli takes when it does nothing of note: the floor of the
  // memory bound (a sanitized build needs more than a plain one).
  long baselineKiB() {
    const Result version = moncli({"--version"});
    EXPECT_EQ(version.status, 0);
    return version.peakMemoryKiB;
  }

  void expectFailure(const Result &run, const Fault &fault, const std::string &url) {
    EXPECT_EQ(run.status, fault.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.compare(0, std::strlen(fault.message), fault.message), 0) << run.err;
    const std::size_t reason = run.err.find("\nmoncli: ");
    ASSERT_NE(reason, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(url, reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(fault.reason, reason), std::string::npos) << run.err;
    EXPECT_LT(run.seconds, kTimeoutSeconds + kSlackSeconds);
  }
};

TEST_P(MisbehavingHub, EndsInTimeWithTheFailureAndBoundedMemory) {
  const Fault &fault = GetParam();
  Background hub({PYTHON, MISBEHAVING_HUB, fault.mode}, environment());
  const std::string url = urlOfListening(hub.firstLine());
  storeSession(url);
  const long floorKiB = baselineKiB();

  const Result run = listnodes(url);
  expectFailure(run, fault, url);
  // The answer is held whole before it is read: up to the bound, twice
  // over while its string grows, and the transfer's own buffers; never what
  // the hub sent.
  if (MEMORY_BOUND_CHECKED) {
    EXPECT_LT(run.peakMemoryKiB, floorKiB + (2 * kAnswerBoundMiB + kTransferMiB) * 1024)
        << "baseline " << floorKiB << " KiB";
  }
  RecordProperty("seconds", std::to_string(run.seconds));
  RecordProperty("peak_rss_kib", std::to_string(run.peakMemoryKiB));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MisbehavingHub,
    testing::Values(
        Fault{"stalls", "stall", 8, "099E: ", "timed out"},
        Fault{"trickles_without_end", "trickle", 8, "099E: ", "timed out"},
        Fault{"vanishes_after_the_session_check", "vanish", 8, "099E: ", ""},
        Fault{"closes_mid_answer", "cut", 8, "099E: ", ""},
        Fault{"closes_mid_chunked_answer", "cut_chunked", 8, "099E: ", ""},
        Fault{"sends_a_gigabyte", "gigabyte", 8, "099E: ", "--max-answer-size"},
        Fault{"streams_a_gigabyte_of_unknown_length", "gigabyte_stream", 8,
              "099E: ", "--max-answer-size"},
        Fault{"sends_a_gigabyte_compressed", "gigabyte_gzip", 8, "099E: ", "--max-answer-size"},
        Fault{"sends_an_entity_bomb", "entity_bomb", 8, "099E: ", "a DOCTYPE"},
        // Only a hub's refusal leaves the user not authorised: one that
        // fails the session check fails the request, within one timeout.
        Fault{"stalls_on_the_session_check", "stall_session", 8, "099E: ", "timed out"}),
    [](const testing::TestParamInfo<Fault> &pinfo) { return std::string(pinfo.param.name); });

// A port where nothing listens: bound once, then let go.
std::string deadUrl() {
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length);
  close(socketFd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

TEST_F(MisbehavingHub, AHubThatIsDownFailsTheRequestAtOnce) {
  const std::string url = deadUrl();
  storeSession(url);
  const Result run = listnodes(url);
  expectFailure(run, Fault{"down", "", 8, "099E: ", "no answer from "}, url);
  EXPECT_NE(run.err.find("no answer from " + url + ": connection refused\n"), std::string::npos)
      << run.err;
  EXPECT_LT(run.seconds, kSlackSeconds);
}

} // namespace
