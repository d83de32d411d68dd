/*
 * How the host prints tables: the global options --output, --no-headers,
 * --sort-by, --where and --watch, set once by main before any command runs.
 */
#ifndef MONCLI_OUTPUT_OPTIONS_H
#define MONCLI_OUTPUT_OPTIONS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moncli {

enum class OutputFormat { Table, Csv, Json, JsonLines, Yaml };

// --where HEADING=PATTERN: rows whose cell under the heading matches the
// pattern (row_filter.h).
struct RowFilter {
  std::string heading;
  std::string pattern;
};

struct OutputOptions {
  OutputFormat format = OutputFormat::Table;
  bool headings = true;
  std::string sortBy;           // a heading; empty keeps the hub's order
  std::vector<RowFilter> where; // all must match; empty keeps every row
  long watchIntervalMs = 0;     // --watch: the pause between runs; 0 runs once
};

OutputOptions &outputOptions();

// "table", "csv", "json", "jsonl" or "yaml", in any case.
std::optional<OutputFormat> outputFormatNamed(std::string_view name);

// The names above, for messages and the help: "table, csv, json, jsonl, yaml".
const char *outputFormatNames();

// Whether the format is for programs (all but the table): then the host's
// informational messages go to standard error, so that standard output
// holds the data alone.
constexpr bool isMachineFormat(OutputFormat format) { return format != OutputFormat::Table; }

} // namespace moncli

#endif
