/*
 * The rate of a one-row query that CLIENTS clients get out of one or more
 * monhub processes: each client thread keeps one connection to one hub
 * (client i to URL i mod the number of URLs) and posts the query again as
 * soon as its answer is in.  Only answers that hold the one row count;
 * the first WARMUP seconds are not counted.
 *
 *   MONHUB_BENCH_TOKEN=TOKEN query_rate URL[,URL...] CLIENTS SECONDS [WARMUP]
 *
 * Prints one JSON object: the queries a second, the failed answers and the
 * CPU seconds the client itself used over the counted time.
 * bench/postgres/run starts the hubs, logs in and runs it.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "keepalive_http_client.h"
#include "monhub/engine.h"

namespace {

const char kStatement[] = "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE "
                          "NODE = 'lnx000002:PV'";
const char kOneRow[] = "rows=\"1\"";

struct Count {
  std::atomic<long> answered{0};
  std::atomic<long> failed{0};
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> split(const std::string &list) {
  std::vector<std::string> parts;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty())
      parts.push_back(part);
  return parts;
}

} // namespace

int main(int argc, char **argv) {
  const char *token = std::getenv("MONHUB_BENCH_TOKEN");
  if (argc < 4 || token == nullptr || *token == '\0') {
    std::fprintf(stderr,
                 "usage: MONHUB_BENCH_TOKEN=TOKEN %s URL[,URL...] CLIENTS SECONDS [WARMUP]\n",
                 argv[0]);
    return 2;
  }
  const std::vector<std::string> urls = split(argv[1]);
  const int clients = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  const double warmup = argc > 4 ? std::atof(argv[4]) : 1.0;
  if (urls.empty() || clients < 1 || seconds <= 0 || warmup < 0) {
    std::fprintf(stderr, "query_rate: need at least one URL, one client and a positive time\n");
    return 2;
  }
  const std::string headers = "Content-Type: text/xml; charset=utf-8\r\nAuthorization: Bearer " +
                              std::string(token) + "\r\n";

  const std::string envelope = monhub::buildQueryEnvelope(kStatement);
  std::vector<std::unique_ptr<Count>> counts;
  for (int i = 0; i < clients; ++i)
    counts.push_back(std::make_unique<Count>());
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      KeepAliveHttpClient client(urls[static_cast<std::size_t>(i) % urls.size()]);
      client.prepare("/soap", headers, envelope);
      std::string answer;
      Count &count = *counts[static_cast<std::size_t>(i)];
      while (!stop) {
        const int status = client.post(answer);
        if (status == 200 && answer.find(kOneRow) != std::string::npos)
          ++count.answered;
        else
          ++count.failed;
      }
    });
  const auto total = [&](std::atomic<long> Count::*field) {
    long sum = 0;
    for (const auto &count : counts)
      sum += ((*count).*field).load();
    return sum;
  };
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  const long answeredBefore = total(&Count::answered);
  const long failedBefore = total(&Count::failed);
  const double cpuBefore = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long answered = total(&Count::answered) - answeredBefore;
  const long failed = total(&Count::failed) - failedBefore;
  const double cpu = cpuSeconds() - cpuBefore;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  for (std::thread &thread : threads)
    thread.join();

  std::printf("{\"hubs\": %zu, \"clients\": %d, \"seconds\": %.3f, \"per_second\": %.1f, "
              "\"answered\": %ld, \"failed\": %ld, \"client_cpu_seconds\": %.3f}\n",
              urls.size(), clients, elapsed, static_cast<double>(answered) / elapsed, answered,
              failed, cpu);
  return failed == 0 ? 0 : 1;
}
