/*
 * The options that set the engine's limits, shared by serve and query
 * (named in the table of serve_options.cpp).
 */
#ifndef MONHUB_HUB_LIMITS_OPTIONS_H
#define MONHUB_HUB_LIMITS_OPTIONS_H

#include "command_line.h"
#include "monhub/engine.h"

namespace monhub {

// A reply of the hub is cut here rather than at the engine's own bound
// (which the embedded hub keeps): twice listnodes' answer for a million
// nodes (61 MiB), a quarter of what the engine would otherwise build.
constexpr unsigned long long kServedReplyBytes = 128ULL * 1024 * 1024;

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
