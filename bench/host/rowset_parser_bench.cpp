/*
 * The rowset parser on a large answer: the host's parser (its own strict
 * scanner, reading the answer in place) against the same table built with
 * expat, and pugixml and expat parsing the same text with nothing built at
 * all (the floor each library sets).
 *
 *   build/bin/rowset_parser_bench                     all, on 100 MB
 *   MONCLI_BENCH_ROWSET_MB=10 build/bin/rowset_parser_bench
 *   MONCLI_BENCH_ROWSET_FILE=answer.xml build/bin/rowset_parser_bench
 *                                                     a real hub's answer
 *                                                     (bench/run uses one)
 *   bench/host/compare_parsers.sh                     each in its own process,
 *                                                     with its peak memory
 *
 * The made-up answer looks like listnodes' (four columns); the timing of
 * the table builders covers parsing, building the whole values table and
 * releasing it.  The parse-only runs take the fastest way each library
 * offers: pugixml in place on a private copy (the copy is refreshed outside
 * the timing) with minimal parsing, expat in one call without handlers;
 * host_scan_only is the host's scanner checking the text with nothing kept.
 * peak_rss_MiB is the process's peak resident size after the run, with the
 * answer itself included; run one parser per process to compare it.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <expat.h>
#include <pugixml.hpp>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "cli_host.h"
#include "expat_rowset.h"
#include "xml_scanner.h"

namespace {

std::string madeUpAnswer() {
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
}

const std::string &answer() {
  static const std::string text = [] {
    const char *file = std::getenv("MONCLI_BENCH_ROWSET_FILE");
    if (file == nullptr || *file == '\0')
      return madeUpAnswer();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in)
      std::fprintf(stderr, "cannot read %s\n", file);
    return content.str();
  }();
  return text;
}

void recordPeakMemory(benchmark::State &state) {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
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
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["rows"] = rows;
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  recordPeakMemory(state);
}

template <unsigned kOptions> void pugixmlParseInPlace(benchmark::State &state) {
  const std::string &text = answer();
  std::vector<char> buffer(text.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer.data(), text.data(), text.size());
    state.ResumeTiming();
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(buffer.data(), buffer.size(), kOptions, pugi::encoding_utf8);
    if (!result) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  recordPeakMemory(state);
}

// The host's scanner checking the text with nothing kept: what the table
// building adds on top shows against parseRowset.
void hostScanOnly(benchmark::State &state) {
  const std::string &text = answer();
  for (auto _ : state) {
    if (moncli::checkXml(text).status != moncli::XmlStatus::Ok) {
      state.SkipWithError("scan failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  recordPeakMemory(state);
}

void expatParseOnly(benchmark::State &state) {
  const std::string &text = answer();
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    const XML_Status status =
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    XML_ParserFree(parser);
    if (status != XML_STATUS_OK) {
      state.SkipWithError("parse failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  recordPeakMemory(state);
}

BENCHMARK_TEMPLATE(parseRowset, parseSoapResponseIntoArray)
    ->Name("host_parser")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK_TEMPLATE(parseRowset, expatRowsetIntoArray)
    ->Name("expat_streaming_parser")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
// Minimal parsing, and minimal parsing with each element's text kept in the
// element (half the nodes, as the host parses): the faster is the floor.
BENCHMARK_TEMPLATE(pugixmlParseInPlace, pugi::parse_minimal)
    ->Name("pugixml_parse_only_in_place")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK_TEMPLATE(pugixmlParseInPlace, pugi::parse_minimal | pugi::parse_embed_pcdata)
    ->Name("pugixml_parse_only_in_place_embedded_text")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(hostScanOnly)->Name("host_scan_only")->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(expatParseOnly)->Name("expat_parse_only")->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

BENCHMARK_MAIN();
