/*
 * Reads a process's memory figures from /proc and condenses a run's latencies into percentiles and
 * one printable line. text prints the fields as they stand, so summarise must run first.
 */
#include "load_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// field includes its colon. For a line "VmRSS:   5120 kB" atol skips the blanks and stops at the
// unit, giving 5120; a missing file or field gives 0.
long statusField(pid_t pid, const std::string &field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, field.size(), field) == 0)
      return std::atol(line.c_str() + field.size());
  return 0;
}

// Needs ascending order and rounds the index down: for 200 values, a share of 0.99 gives 197.01,
// so element 197.
double percentile(std::vector<double> &sorted, double share) {
  if (sorted.empty())
    return 0;
  const std::size_t index =
      static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

} // namespace

long residentKiB(pid_t pid) { return statusField(pid, "VmRSS:"); }

long peakResidentKiB(pid_t pid) { return statusField(pid, "VmHWM:"); }

void LoadReport::summarise(std::vector<double> latenciesMs) {
  std::sort(latenciesMs.begin(), latenciesMs.end());
  p50Ms = percentile(latenciesMs, 0.50);
  p99Ms = percentile(latenciesMs, 0.99);
  maxMs = latenciesMs.empty() ? 0 : latenciesMs.back();
}

std::string LoadReport::text() const {
  char line[512];
  std::snprintf(line, sizeof line,
                "%ld good requests in %.1f s (%.0f/s), %ld failed; latency p50 %.2f ms, p99 "
                "%.2f ms, max %.2f ms; hub RSS %ld KiB warm, %ld KiB at the end, peak %ld KiB",
                requests, seconds, seconds > 0 ? static_cast<double>(requests) / seconds : 0.0,
                failures, p50Ms, p99Ms, maxMs, rssWarmKiB, rssEndKiB, rssPeakKiB);
  return line;
}
