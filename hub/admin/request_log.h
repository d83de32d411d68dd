/*
 * monhub serve's log on standard error: one line per request, and the
 * hub's own lines (started, stopping, a connection closed for being slow).
 *
 * Two forms, chosen by --log-format and switchable while serving (a reload
 * sets it; the next line takes it):
 *   text  "2026-12-25T09:30:00Z monhub: POST /soap 200 12 ms 2345 bytes
 *          client 127.0.0.1 user alice", as the lines have always begun;
 *          what a client sent is escaped (log_text.h).
 *   json  one JSON object a line, for log pipelines:
 *          {"time":"...","client":"...","method":"POST","path":"/soap",
 *           "status":200,"bytes":2345,"duration_seconds":0.012,"user":"alice"}
 *          and {"time":"...","message":"..."} for the hub's own lines;
 *          strings escaped as JSON, with what steers a terminal as \uXXXX.
 * A line never holds a token, a password or a body: the entry has no
 * field for them.
 */
#ifndef MONHUB_REQUEST_LOG_H
#define MONHUB_REQUEST_LOG_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>

#include "output_stream.h"

namespace monhub {

enum class LogFormat { Text, Json };

// "text" or "json"; none for anything else.
std::optional<LogFormat> logFormatNamed(std::string_view name);

struct RequestLogEntry {
  std::string_view client; // the connection's address
  std::string_view method;
  std::string_view path;
  int status = 0;
  std::size_t bytes = 0; // of the answer's body
  std::chrono::nanoseconds duration{0};
  std::string_view user; // the session's or the login's user, or empty
};

class HubLog {
public:
  explicit HubLog(int fd, LogFormat format = LogFormat::Text);
  HubLog(const HubLog &) = delete;
  HubLog &operator=(const HubLog &) = delete;

  // Safe from any thread, while others write.
  void setFormat(LogFormat format) { format_.store(format, std::memory_order_relaxed); }
  LogFormat format() const { return format_.load(std::memory_order_relaxed); }

  // One of the hub's own lines.  In the text form, text is written as it
  // is: a caller that places a client's text in it escapes it first (the
  // HTTP server does).
  void message(std::string_view text);
  void request(const RequestLogEntry &entry);

private:
  void writeLine(std::string_view line);

  std::atomic<LogFormat> format_;
  std::mutex mutex_; // one line at a time
  moncli::OutputStream out_;
};

} // namespace monhub

#endif
