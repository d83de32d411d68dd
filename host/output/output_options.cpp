// The host's table options (see output_options.h).
#include "output_options.h"

namespace moncli {

OutputOptions &outputOptions() {
  static OutputOptions options;
  return options;
}

std::optional<OutputFormat> outputFormatNamed(std::string_view name) {
  if (name == "table")
    return OutputFormat::Table;
  if (name == "csv")
    return OutputFormat::Csv;
  if (name == "json")
    return OutputFormat::Json;
  return std::nullopt;
}

} // namespace moncli
