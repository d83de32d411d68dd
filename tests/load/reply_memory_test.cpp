/*
 * monhub's reply memory budget, on loopback: clients that ask for replies
 * at the reply limit and never read them.  Over the budget a query is
 * answered 503 while the hub's peak resident size stays within the budget
 * and a margin, a small query is still served, and a client that stops
 * reading is closed after the idle timeout, which gives its reply's memory
 * back.
 */
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "http_exchange.h"
#include "load_report.h"
#include "loopback_socket.h"

namespace {

constexpr long kMiB = 1024 * 1024;
const char kPassword[] = "budget-test-pw-8";
// Rows of 2^19 bytes without end: only the reply limit stops them.
const char kHugeReply[] =
    "WITH RECURSIVE t(n, s) AS (SELECT 1, 'x' UNION ALL SELECT n + 1, s || s FROM t WHERE n < 20), "
    "r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100000) "
    "SELECT s AS V FROM r, t WHERE n = 20";
const char kSmallQuery[] = "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'lnx*'";

// A connection that sends a query and reads no more of the answer than its
// status line.  Its receive buffer is kept small, so that the reply stays
// in the hub rather than in the kernel.
class NonReader {
public:
  NonReader(int port, const std::string &token, const std::string &statement)
      : m_fd(testsupport::connectToLoopback(port, 4096)) {
    const std::string body = queryEnvelope(statement);
    testsupport::sendAll(
        m_fd, "POST /soap HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
              "Authorization: Bearer " +
                  token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  ~NonReader() {
    if (m_fd >= 0)
      close(m_fd);
  }
  NonReader(const NonReader &) = delete;
  NonReader &operator=(const NonReader &) = delete;

  // The status of the answer (0 when none came within 30 s).
  int status() {
    timeval wait{30, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char head[13] = {};
    std::size_t got = 0;
    while (got < 12) {
      const ssize_t n = recv(m_fd, head + got, 12 - got, 0);
      if (n <= 0)
        return 0;
      got += static_cast<std::size_t>(n);
    }
    return std::atoi(head + 9);
  }

  // Reads the rest until the hub closes; the bytes read.
  std::size_t drain() {
    std::vector<char> chunk(1 << 20);
    std::size_t total = 0;
    ssize_t n;
    while ((n = recv(m_fd, chunk.data(), chunk.size(), 0)) > 0)
      total += static_cast<std::size_t>(n);
    return total;
  }

private:
  int m_fd;
};

class ReplyMemory : public EndToEnd {
protected:
  // Serves the sample store with the given reply limit, budget and idle
  // timeout.
  void serve(long maxReplyMiB, long budgetMiB, int idleTimeoutSeconds) {
    m_maxReplyMiB = maxReplyMiB;
    m_budgetMiB = budgetMiB;
    const std::string store = sampleStore();
    addUser(store, "budget", kPassword);
    m_url = serveHub(m_server, store,
                     {"--max-reply", std::to_string(maxReplyMiB * kMiB), "--reply-memory",
                      std::to_string(budgetMiB * kMiB), "--idle-timeout",
                      std::to_string(idleTimeoutSeconds)});
    m_port = std::atoi(m_url.substr(m_url.rfind(':') + 1).c_str());
    m_token = loginToken(m_url, "budget", kPassword);
    ASSERT_FALSE(m_token.empty());
  }

  void TearDown() override {
    m_server.reset();
    EndToEnd::TearDown();
  }

  HttpReply query(const std::string &statement) {
    HttpExchange client(true);
    return client.post(m_url + "/soap", queryEnvelope(statement), m_token);
  }

  long m_maxReplyMiB = 0;
  long m_budgetMiB = 0;
  std::unique_ptr<Background> m_server;
  std::string m_url;
  int m_port = 0;
  std::string m_token;
};

TEST_F(ReplyMemory, HugeRepliesNobodyReadsStayWithinTheBudget) {
  // The hub's own memory besides replies: its code, SQLite's caches, the
  // threads' stacks and allocator arenas.  Peaks of 323 to 381 MiB were
  // seen over fourteen runs on a loaded machine (a 64 MiB margin failed
  // one run in a few dozen); without the budget the eight replies alone
  // take 512 MiB.
  constexpr long kMarginMiB = 96;
  ASSERT_NO_FATAL_FAILURE(serve(64, 320, 30));
  std::vector<std::unique_ptr<NonReader>> clients;
  for (int i = 0; i < 8; ++i)
    clients.push_back(std::make_unique<NonReader>(m_port, m_token, kHugeReply));
  int served = 0;
  int busy = 0;
  for (auto &client : clients) {
    const int status = client->status();
    served += status == 200 ? 1 : 0;
    busy += status == 503 ? 1 : 0;
  }
  EXPECT_EQ(served + busy, 8) << "every huge query is answered, 200 or 503";
  EXPECT_GE(served, 1);
  EXPECT_GE(busy, 1) << "eight replies of 64 MiB cannot all fit in 320 MiB";

  const HttpReply small = query(kSmallQuery);
  EXPECT_EQ(small.status, 200) << small.why << small.body.substr(0, 300);
  EXPECT_NE(small.body.find("<NODE>lnx01:PV</NODE>"), std::string::npos);

  const long peakMiB = peakResidentKiB(m_server->pid()) / 1024;
  std::printf("%d huge replies held, %d answered 503; monhub peak resident %ld MiB for a budget "
              "of %ld MiB\n",
              served, busy, peakMiB, m_budgetMiB);
  EXPECT_LE(peakMiB, m_budgetMiB + kMarginMiB);
}

TEST_F(ReplyMemory, AReaderThatStopsIsClosedAndItsReplyGivenBack) {
  constexpr int kIdleTimeoutSeconds = 2;
  // Room for one reply at the limit and the building of another, not for
  // the second one whole beside the first.
  ASSERT_NO_FATAL_FAILURE(serve(64, 160, kIdleTimeoutSeconds));
  NonReader stalled(m_port, m_token, kHugeReply);
  ASSERT_EQ(stalled.status(), 200);
  const auto stalledSince = std::chrono::steady_clock::now();
  EXPECT_EQ(query(kHugeReply).status, 503) << "the stalled reply holds the budget";

  // Once the hub has closed the stalled connection, a reply at the limit
  // fits again.
  HttpReply again;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    again = query(kHugeReply);
  } while (again.status == 503 &&
           std::chrono::steady_clock::now() - stalledSince < std::chrono::seconds(20));
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stalledSince).count();
  EXPECT_EQ(again.status, 200) << again.why;
  EXPECT_NE(again.body.find("truncated=\"true\""), std::string::npos);
  EXPECT_LE(waited, kIdleTimeoutSeconds + 8.0);
  // The stalled client gets what the kernel held and then the end, far
  // from the whole reply.
  EXPECT_LT(stalled.drain(), static_cast<std::size_t>(m_maxReplyMiB * kMiB / 2));
}

} // namespace
