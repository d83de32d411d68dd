// The host's table options (see output_options.h).
#include "output_options.h"

#include <strings.h>

namespace moncli {

// Built on the first call; each caller gets a reference to the same object, so a change made
// through it is seen by the others.
OutputOptions &outputOptions() {
  static OutputOptions options;
  return options;
}

namespace {

struct FormatName {
  const char *name;
  OutputFormat format;
};

const FormatName kFormatNames[] = {
    {"table", OutputFormat::Table},     {"csv", OutputFormat::Csv},   {"json", OutputFormat::Json},
    {"jsonl", OutputFormat::JsonLines}, {"yaml", OutputFormat::Yaml},
};

} // namespace

std::optional<OutputFormat> outputFormatNamed(std::string_view name) {
  // The lengths must agree first: strncasecmp over four characters alone would let "json" match
  // "jsonl" too, and an empty name match the first entry.
  for (const FormatName &known : kFormatNames)
    if (name.size() == std::char_traits<char>::length(known.name) &&
        strncasecmp(name.data(), known.name, name.size()) == 0)
      return known.format;
  return std::nullopt;
}

const char *outputFormatNames() { return "table, csv, json, jsonl, yaml"; }

} // namespace moncli
