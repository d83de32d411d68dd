/*
 * The rowset parser on a large answer: the host's parser (pugixml) against
 * the same table built with expat.
 *
 *   build/bin/rowset_parser_bench                     both, on 100 MB
 *   MONCLI_BENCH_ROWSET_MB=10 build/bin/rowset_parser_bench
 *   bench/host/compare_parsers.sh                     each in its own process,
 *                                                     with its peak memory
 *
 * The answer looks like listnodes' (four columns, HOSTADDR-like escapes in
 * one of them); the timing covers parsing and building the whole values
 * table, and releasing it.  peak_rss_MiB is the process's peak resident
 * size after the run, with the 100 MB answer itself included; run one
 * parser per process to compare it.
 */
#include <cstdlib>
#include <string>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "cli_host.h"
#include "expat_rowset.h"

namespace {

const std::string &answer() {
  static const std::string text = [] {
    const char *mb = std::getenv("MONCLI_BENCH_ROWSET_MB");
    const std::size_t target = static_cast<std::size_t>(mb ? std::atoi(mb) : 100) << 20;
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body><QueryResponse><Rowset columns=\"4\" truncated=\"false\">\n";
    doc.reserve(target + 4096);
    char row[256];
    for (int n = 0; doc.size() < target; ++n) {
      std::snprintf(row, sizeof row,
                    "<Row><NODE>Primary:node%07d:NT</NODE><PRODUCT>HW</PRODUCT>"
                    "<VERSION>06.30.%02d</VERSION><Q7ONLINE>%s</Q7ONLINE></Row>\n",
                    n, n % 100, n % 3 ? "Y" : "N");
      doc += row;
    }
    doc += "</Rowset></QueryResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    return doc;
  }();
  return text;
}

void release(char **values, int cells) {
  for (int i = 0; i < cells; ++i)
    std::free(values[i]);
  std::free(values);
}

template <int (*Parse)(const char *, int *, int, char ***)>
void parseRowset(benchmark::State &state) {
  const std::string &text = answer();
  int rows = 0;
  for (auto _ : state) {
    rows = 0;
    char **values = nullptr;
    if (Parse(text.c_str(), &rows, 4, &values) != 0) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(values);
    release(values, rows * 4);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["rows"] = rows;
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

BENCHMARK_TEMPLATE(parseRowset, parseSoapResponseIntoArray)
    ->Name("pugixml_host_parser")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_TEMPLATE(parseRowset, expatRowsetIntoArray)
    ->Name("expat_streaming_parser")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

} // namespace

BENCHMARK_MAIN();
