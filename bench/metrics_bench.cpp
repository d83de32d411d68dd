/*
 * What monhub serve's counters and log line cost a request: the counting
 * every request does (metrics.h), on one thread and on eight that share
 * the counters as the server's threads do, the request's log line in
 * either form (written to /dev/null), and a scrape without the store's
 * figures.
 */
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "metrics.h"
#include "request_log.h"

namespace {

monhub::HubMetrics &sharedMetrics() {
  static monhub::HubMetrics metrics(std::make_shared<monhub::ReplyMemoryBudget>(1 << 30), {});
  return metrics;
}

void requestCounted(benchmark::State &state) {
  monhub::HubMetrics &metrics = sharedMetrics();
  const std::chrono::microseconds took(1200);
  for (auto _ : state)
    metrics.requestServed(monhub::hubPathOf("/soap"), 200, took);
}

void requestLogged(benchmark::State &state, monhub::LogFormat format) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  {
    monhub::HubLog log(fd, format);
    const monhub::RequestLogEntry entry{
        "192.0.2.7", "POST", "/soap", 200, 2345, std::chrono::microseconds(1200), "alice"};
    for (auto _ : state)
      log.request(entry);
  }
  ::close(fd);
}

void scrape(benchmark::State &state) {
  monhub::HubMetrics &metrics = sharedMetrics();
  for (auto _ : state)
    benchmark::DoNotOptimize(metrics.scrape());
}

} // namespace

BENCHMARK(requestCounted)->Name("request_counted")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(requestLogged, text, monhub::LogFormat::Text)->Name("request_log_line/text");
BENCHMARK_CAPTURE(requestLogged, json, monhub::LogFormat::Json)->Name("request_log_line/json");
BENCHMARK(scrape)->Name("scrape_without_store_figures");

BENCHMARK_MAIN();
