/*
 * The trace file writer.
 *
 * The file is opened at the first record, never before, so that a command
 * with tracing off leaves no file behind.  Each line goes out in one
 * write(2) on a file opened with O_APPEND, so the lines of concurrent
 * processes do not interleave.  A file that cannot be opened or written
 * never fails the caller: the problem is reported once on standard error
 * and records are dropped until the writer is pointed somewhere again.
 *
 * Not synchronised; the facility holds its lock around every call.
 */
#ifndef PLATFORM_RAS1_TRACE_LOG_H
#define PLATFORM_RAS1_TRACE_LOG_H

#include <string>
#include <string_view>

#include "log_location.h"

namespace ras1 {

class TraceLog {
public:
  TraceLog() = default;
  TraceLog(const TraceLog &) = delete;
  TraceLog &operator=(const TraceLog &) = delete;
  ~TraceLog();

  // Closes the current file; the next record opens location's file.
  void retarget(LogLocation location);
  // Closes the current file and forgets where records go.
  void reset();
  bool targeted() const { return targeted_; }

  // Appends one whole line (newline included).
  void write(std::string_view line);

private:
  bool open();
  void close();

  LogLocation location_;
  bool targeted_ = false;
  int fd_ = -1;
  bool openFailed_ = false;
  bool writeFailureReported_ = false;
};

} // namespace ras1

#endif
