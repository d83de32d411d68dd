/*
 * The options that set the engine's limits, shared by serve and query.
 */
#ifndef MONHUB_HUB_LIMITS_OPTIONS_H
#define MONHUB_HUB_LIMITS_OPTIONS_H

#include "command_line.h"
#include "monhub/engine.h"

namespace monhub {

#define MONHUB_LIMIT_OPTIONS                                                                       \
  "max-rows", "query-timeout", "max-statement", "max-reply", "max-temp", "temp-storage"

// A reply of the hub is cut here rather than at the engine's own bound
// (which the embedded hub keeps): twice listnodes' answer for a million
// nodes (61 MiB), a quarter of what the engine would otherwise build.
constexpr unsigned long long kServedReplyBytes = 128ULL * 1024 * 1024;

#define MONHUB_LIMIT_OPTIONS_HELP                                                                  \
  "  --max-rows N          cut a rowset after N rows (default 5000000)\n"                          \
  "  --query-timeout MS    stop a statement after MS milliseconds (default 30000)\n"               \
  "  --max-statement BYTES refuse longer statements (default 16384)\n"                             \
  "  --max-reply BYTES     cut a rowset before its reply grows past BYTES\n"                       \
  "                        (default 134217728)\n"                                                  \
  "  --max-temp BYTES      temporary files one statement may fill (sorts,\n"                       \
  "                        DISTINCT, subqueries; default 1073741824)\n"                            \
  "  --temp-storage BYTES  temporary files all statements may fill together\n"                     \
  "                        (default 4294967296)\n"

inline Limits limitsFrom(const CommandLine &line) {
  Limits limits;
  limits.maxRows = line.number("max-rows", limits.maxRows, 1, 1'000'000'000);
  limits.timeoutMs = static_cast<int>(line.number(
      "query-timeout", static_cast<unsigned long long>(limits.timeoutMs), 1, 3'600'000));
  limits.maxStatementBytes = line.number("max-statement", limits.maxStatementBytes, 64, 1'000'000);
  limits.maxResponseBytes = line.number("max-reply", kServedReplyBytes, 64 * 1024, 1ULL << 32);
  limits.maxStatementTempBytes =
      line.number("max-temp", limits.maxStatementTempBytes, 1ULL << 20, 1ULL << 50);
  limits.maxTempBytes = line.number("temp-storage", limits.maxTempBytes, 1ULL << 20, 1ULL << 50);
  return limits;
}

} // namespace monhub

#endif
