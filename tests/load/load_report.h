// Latencies of the good clients and the hub's memory over a load run.
#ifndef TESTS_LOAD_LOAD_REPORT_H
#define TESTS_LOAD_LOAD_REPORT_H

#include <string>
#include <vector>

#include <sys/types.h>

// The hub's resident size now, and its peak so far, from /proc (KiB; 0
// when the process is gone).
long residentKiB(pid_t pid);
long peakResidentKiB(pid_t pid);

struct LoadReport {
  long requests = 0;
  long failures = 0;
  std::vector<std::string> failureSamples;
  double seconds = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double maxMs = 0;
  long rssWarmKiB = 0; // once every client has been served for a while
  long rssEndKiB = 0;  // at the end of the run, the clients still going
  long rssPeakKiB = 0;

  // Percentiles from the latencies of every good request.
  void summarise(std::vector<double> latenciesMs);
  std::string text() const;
};

#endif
