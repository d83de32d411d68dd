/*
 * Requests per second of a one-row query: monhub over loopback against the
 * same query run in process by the engine (Engine::execute, and
 * Engine::query with the envelope the server reads).
 *
 *   MONHUB_BENCH_DB=hub.db MONHUB_BENCH_URL=http://127.0.0.1:PORT \
 *   MONHUB_BENCH_TOKEN=TOKEN build/bin/hub_requests_bench
 *
 * bench/run makes the store, starts monhub serve and logs in.  Over
 * loopback each client thread keeps one connection (as a busy client
 * would); the rate is counted in requests a second over all threads.
 * Every answer is checked to be the one row.
 *
 * Two clients drive the server, and each row's label names its client:
 * monhub_over_loopback a lean raw-socket keep-alive client of ours
 * (keepalive_http_client.h), whose few microseconds a request leave the
 * server's throughput to be measured, and monhub_over_loopback_libcurl
 * libcurl's easy interface, the client moncli uses, which spends more
 * time on a request than the engine does on the query.
 */
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <curl/curl.h>

#include <benchmark/benchmark.h>

#include "keepalive_http_client.h"
#include "monhub/engine.h"

namespace {

const char kStatement[] = "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE "
                          "NODE = 'lnx000002:PV'";
const char kOneRow[] = "rows=\"1\"";

std::string setting(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string(name) + " is not set (see bench/run)");
  return value;
}

monhub::Engine &engine() {
  static const std::unique_ptr<monhub::Engine> opened =
      monhub::Engine::open(setting("MONHUB_BENCH_DB"));
  return *opened;
}

void checkOneRow(benchmark::State &state, int status, const std::string &soap) {
  if (status != 200 || soap.find(kOneRow) == std::string::npos)
    state.SkipWithError(("not the one row: HTTP " + std::to_string(status)).c_str());
}

void inProcessExecute(benchmark::State &state) {
  monhub::Engine &hub = engine();
  for (auto _ : state) {
    const monhub::Reply reply = hub.execute(kStatement);
    checkOneRow(state, reply.httpStatus, reply.soap);
  }
  state.SetItemsProcessed(state.iterations());
}

void inProcessQuery(benchmark::State &state) {
  monhub::Engine &hub = engine();
  const std::string envelope = monhub::buildQueryEnvelope(kStatement);
  for (auto _ : state) {
    const monhub::Reply reply = hub.query(envelope);
    checkOneRow(state, reply.httpStatus, reply.soap);
  }
  state.SetItemsProcessed(state.iterations());
}

size_t keep(char *data, size_t size, size_t count, void *user) {
  static_cast<std::string *>(user)->append(data, size * count);
  return size * count;
}

void overLoopback(benchmark::State &state) {
  state.SetLabel("client: raw-socket keep-alive");
  KeepAliveHttpClient client(setting("MONHUB_BENCH_URL"));
  client.prepare("/soap",
                 "Content-Type: text/xml; charset=utf-8\r\nAuthorization: Bearer " +
                     setting("MONHUB_BENCH_TOKEN") + "\r\n",
                 monhub::buildQueryEnvelope(kStatement));
  std::string answer;
  for (auto _ : state)
    checkOneRow(state, client.post(answer), answer);
  state.SetItemsProcessed(state.iterations());
}

void overLoopbackLibcurl(benchmark::State &state) {
  state.SetLabel("client: libcurl easy");
  const std::string url = setting("MONHUB_BENCH_URL") + "/soap";
  const std::string authorization = "Authorization: Bearer " + setting("MONHUB_BENCH_TOKEN");
  const std::string envelope = monhub::buildQueryEnvelope(kStatement);
  CURL *curl = curl_easy_init();
  curl_slist *headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
  headers = curl_slist_append(headers, authorization.c_str());
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  for (auto _ : state) {
    answer.clear();
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    checkOneRow(state, static_cast<int>(status), answer);
  }
  state.SetItemsProcessed(state.iterations());
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

} // namespace

// One client, then eight at once (the rate over all of them).
BENCHMARK(inProcessExecute)->Name("in_process_execute")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(inProcessQuery)->Name("in_process_query")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(overLoopback)->Name("monhub_over_loopback")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(overLoopbackLibcurl)
    ->Name("monhub_over_loopback_libcurl")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

int main(int argc, char **argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
