/*
 * The options that set the engine's limits, shared by serve and query.
 */
#ifndef MONHUB_HUB_LIMITS_OPTIONS_H
#define MONHUB_HUB_LIMITS_OPTIONS_H

#include "command_line.h"
#include "monhub/engine.h"

namespace monhub {

#define MONHUB_LIMIT_OPTIONS "max-rows", "query-timeout", "max-statement"

#define MONHUB_LIMIT_OPTIONS_HELP                                                                  \
  "  --max-rows N          cut a rowset after N rows (default 5000000)\n"                          \
  "  --query-timeout MS    stop a statement after MS milliseconds (default 30000)\n"               \
  "  --max-statement BYTES refuse longer statements (default 16384)\n"

inline Limits limitsFrom(const CommandLine &line) {
  Limits limits;
  limits.maxRows = line.number("max-rows", limits.maxRows, 1, 1'000'000'000);
  limits.timeoutMs = static_cast<int>(line.number("query-timeout", limits.timeoutMs, 1, 3'600'000));
  limits.maxStatementBytes = line.number("max-statement", limits.maxStatementBytes, 64, 1'000'000);
  return limits;
}

} // namespace monhub

#endif
