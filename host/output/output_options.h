/*
 * How the host prints tables: the global options --output, --no-headers and
 * --sort-by, set once by main before any command runs.
 */
#ifndef MONCLI_OUTPUT_OPTIONS_H
#define MONCLI_OUTPUT_OPTIONS_H

#include <optional>
#include <string>
#include <string_view>

namespace moncli {

enum class OutputFormat { Table, Csv, Json };

struct OutputOptions {
  OutputFormat format = OutputFormat::Table;
  bool headings = true;
  std::string sortBy; // a heading; empty keeps the hub's order
};

OutputOptions &outputOptions();

// "table", "csv" or "json".
std::optional<OutputFormat> outputFormatNamed(std::string_view name);

} // namespace moncli

#endif
