/*
 * monhub under load on loopback: clients running listnodes' query for a
 * bounded time, alone and then among clients that send malformed, refused,
 * oversized and slow requests.  Every good request must be answered with
 * the full rowset, the hub's memory must not grow once it is warm, and the
 * latencies are reported (p50, p99).
 *
 * Each run lasts LISTNODES_LOAD_SECONDS (10 by default, so that CI spends
 * about 20 s here; set 60 for the full minute).
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "hostile_clients.h"
#include "http_exchange.h"
#include "load_report.h"

namespace {

constexpr int kNodes = 5000;
constexpr int kGoodClients = 8;
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr int kIdleTimeoutSeconds = 3;
constexpr int kRequestTimeoutSeconds = 3;
// Growth allowed between the warm hub and the hub at the end of a run: its
// allocator settling, not a leak (a leak of 100 bytes a request shows over
// tens of thousands of requests).
constexpr long kGrowthKiB = 8 * 1024;
const char kPassword[] = "load-test-pw-3";
const char kListnodes[] = "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE "
                          "LIKE '*' AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";

double loadSeconds() {
  const char *text = std::getenv("LISTNODES_LOAD_SECONDS");
  const double seconds = text ? std::atof(text) : 0;
  return seconds > 0 ? seconds : 10;
}

class HubUnderLoad : public EndToEnd {
protected:
  void SetUp() override {
    EndToEnd::SetUp();
    const std::string store = m_home + "/hub.db";
    const std::string nodes = m_home + "/nodes.csv";
    const Result made =
        runProgram({PYTHON, GEN_NODES, std::to_string(kNodes), "-o", nodes}, environment());
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(monhub({"init", store}).status, 0);
    ASSERT_EQ(monhub({"import", store, nodes}).status, 0);
    addUser(store, "loader", kPassword);
    m_hub.url = serveHub(m_server, store,
                         {"--idle-timeout", std::to_string(kIdleTimeoutSeconds),
                          "--request-timeout", std::to_string(kRequestTimeoutSeconds), "--max-body",
                          std::to_string(kMaxBody), "--query-timeout", "1000"});
    m_hub.port = std::atoi(m_hub.url.substr(m_hub.url.rfind(':') + 1).c_str());
    m_hub.token = loginToken(m_hub.url, "loader", kPassword);
    ASSERT_FALSE(m_hub.token.empty());
    HttpExchange client;
    const HttpReply first = client.post(m_hub.url + "/soap", m_query, m_hub.token);
    ASSERT_EQ(first.status, 200) << first.why << first.body;
    ASSERT_NE(first.body.find("truncated=\"false\""), std::string::npos);
    m_expected = first.body;
  }

  void TearDown() override {
    m_server.reset();
    EndToEnd::TearDown();
  }

  // Runs the good clients for loadSeconds(), with the hostile threads that
  // extra starts (given the stop flag) alongside.
  LoadReport run(const std::function<void(std::vector<std::thread> &, const std::atomic<bool> &)>
                     &startHostile = nullptr) {
    LoadReport report;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<double> latencies;
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kGoodClients; ++i)
      threads.emplace_back([&, i] {
        // Half keep their connection, half open one per request as
        // separate moncli runs do.
        HttpExchange client(i % 2 == 1);
        std::vector<double> mine;
        long failures = 0;
        std::vector<std::string> samples;
        while (!stop) {
          const HttpReply reply = client.post(m_hub.url + "/soap", m_query, m_hub.token);
          mine.push_back(reply.seconds * 1000);
          if (reply.status != 200 || reply.body != m_expected) {
            ++failures;
            if (samples.size() < 5)
              samples.push_back("HTTP " + std::to_string(reply.status) + " " + reply.why + " " +
                                reply.body.substr(0, 200));
          }
        }
        std::lock_guard<std::mutex> hold(lock);
        report.requests += static_cast<long>(mine.size());
        report.failures += failures;
        latencies.insert(latencies.end(), mine.begin(), mine.end());
        report.failureSamples.insert(report.failureSamples.end(), samples.begin(), samples.end());
      });
    if (startHostile)
      startHostile(threads, stop);
    const auto duration = std::chrono::duration<double>(loadSeconds());
    std::this_thread::sleep_until(start + duration / 4);
    report.rssWarmKiB = residentKiB(m_server->pid());
    std::this_thread::sleep_until(start + duration);
    report.rssEndKiB = residentKiB(m_server->pid());
    stop = true;
    for (std::thread &thread : threads)
      thread.join();
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.rssPeakKiB = peakResidentKiB(m_server->pid());
    report.summarise(std::move(latencies));
    return report;
  }

  void expectServedWithoutGrowth(const LoadReport &report) {
    std::printf("%s\n", report.text().c_str());
    RecordProperty("requests", std::to_string(report.requests));
    RecordProperty("p50_ms", std::to_string(report.p50Ms));
    RecordProperty("p99_ms", std::to_string(report.p99Ms));
    RecordProperty("rss_warm_kib", std::to_string(report.rssWarmKiB));
    RecordProperty("rss_end_kib", std::to_string(report.rssEndKiB));
    EXPECT_GT(report.requests, 0);
    EXPECT_EQ(report.failures, 0);
    for (const std::string &sample : report.failureSamples)
      ADD_FAILURE() << sample;
    EXPECT_GT(report.rssWarmKiB, 0) << "the hub is gone";
    if (MEMORY_BOUND_CHECKED) {
      EXPECT_LE(report.rssEndKiB, report.rssWarmKiB + kGrowthKiB);
    }
  }

  HubTarget m_hub;
  const std::string m_query = queryEnvelope(kListnodes);
  std::string m_expected;
  std::unique_ptr<Background> m_server;
};

TEST_F(HubUnderLoad, ServesEveryGoodRequestWithoutGrowing) { expectServedWithoutGrowth(run()); }

TEST_F(HubUnderLoad, StillServesTheGoodClientsAmongHostileOnes) {
  HostileTally malformed, oversized, slow[4];
  const Slowness kinds[] = {Slowness::kTrickledHeaders, Slowness::kTrickledBody, Slowness::kSilent,
                            Slowness::kNonReader};
  const LoadReport report = run([&](std::vector<std::thread> &threads,
                                    const std::atomic<bool> &stop) {
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&] { runMalformedClient(m_hub, stop, malformed); });
    threads.emplace_back([&] { runOversizedClient(m_hub, kMaxBody, stop, oversized); });
    for (int kind = 0; kind < 4; ++kind)
      for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, kind] { runSlowClient(m_hub, kinds[kind], stop, slow[kind]); });
  });
  expectServedWithoutGrowth(report);

  std::printf("hostile: %ld malformed requests, %ld oversized (%ld cut off), slow connections "
              "(opened/closed by the hub): headers %ld/%ld, body %ld/%ld, silent %ld/%ld, "
              "non-reader %ld/%ld\n",
              malformed.requests.load(), oversized.requests.load(), oversized.cutOff.load(),
              slow[0].requests.load(), slow[0].cutOff.load(), slow[1].requests.load(),
              slow[1].cutOff.load(), slow[2].requests.load(), slow[2].cutOff.load(),
              slow[3].requests.load(), slow[3].cutOff.load());
  EXPECT_GT(malformed.requests, 0);
  EXPECT_GT(oversized.requests, 0);
  for (HostileTally *tally : {&malformed, &oversized, &slow[0], &slow[1], &slow[2], &slow[3]}) {
    for (const std::string &surprise : tally->surprises)
      ADD_FAILURE() << surprise;
  }
  // The hub lets go of connections that do nothing past its idle timeout,
  // and of those that trickle their request past its request deadline.
  if (loadSeconds() > kIdleTimeoutSeconds + 1) {
    EXPECT_GT(slow[2].cutOff, 0);
  }
  if (loadSeconds() > kRequestTimeoutSeconds + 1) {
    EXPECT_GT(slow[0].cutOff, 0);
    EXPECT_GT(slow[1].cutOff, 0);
  }
}

} // namespace
