// Writing the hub's log lines (see request_log.h).
#include "request_log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "log_text.h"
#include "table_writer.h"

namespace monhub {

namespace {

constexpr std::size_t kLineBuffer = 64 * 1024;

// "2026-12-25T09:30:00Z", or with milliseconds for JSON.
std::string timeStamp(bool milliseconds) {
  // The clock is read once, so the whole seconds and the milliseconds below belong to the same
  // instant.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  if (milliseconds) {
    // The remainder of the time since the epoch divided by one second, padded to three digits: 45
    // ms past the second gives ".045", where an unpadded ".45" would read as 450 ms.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch() %
                                                                          std::chrono::seconds(1))
                        .count();
    length += static_cast<std::size_t>(
        std::snprintf(stamp + length, sizeof stamp - length, ".%03d", static_cast<int>(ms)));
  }
  std::snprintf(stamp + length, sizeof stamp - length, "Z");
  return stamp;
}

// Puts the comma first, so an object must already hold a member; both callers write "time" before
// using this.
void jsonField(moncli::OutputStream &out, const char *name, std::string_view value) {
  out.put(',');
  moncli::writeJsonString(out, name);
  out.put(':');
  moncli::writeJsonString(out, std::string(value).c_str());
}

} // namespace

// The match is exact and case counts: "JSON" gives nothing.
std::optional<LogFormat> logFormatNamed(std::string_view name) {
  if (name == "text")
    return LogFormat::Text;
  if (name == "json")
    return LogFormat::Json;
  return std::nullopt;
}

HubLog::HubLog(int fd, LogFormat format) : format_(format), out_(fd, kLineBuffer) {}

void HubLog::message(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The format is read once per line, so a setFormat from another thread takes effect at the next
  // line and does not mix two forms in one.
  if (format() == LogFormat::Text) {
    writeLine(timeStamp(false) + " monhub: " + std::string(text));
    return;
  }
  out_.write("{\"time\":\"");
  out_.write(timeStamp(true));
  out_.put('"');
  jsonField(out_, "message", text);
  out_.write("}\n");
  out_.flush();
}

void HubLog::request(const RequestLogEntry &entry) {
  const double seconds = std::chrono::duration<double>(entry.duration).count();
  std::lock_guard<std::mutex> lock(mutex_);
  if (format() == LogFormat::Text) {
    // The duration is cut to whole milliseconds here, so 12.7 ms is logged as 12 and 0.9 ms as 0;
    // the JSON form keeps six decimals of a second, 0.012700.
    std::string line = timeStamp(false) + " monhub: " + escapedForLog(entry.method) + " " +
                       escapedForLog(entry.path) + " " + std::to_string(entry.status) + " " +
                       std::to_string(static_cast<long long>(seconds * 1000)) + " ms " +
                       std::to_string(entry.bytes) + " bytes client " + escapedForLog(entry.client);
    if (!entry.user.empty())
      line += " user " + escapedForLog(entry.user);
    writeLine(line);
    return;
  }
  char number[32];
  out_.write("{\"time\":\"");
  out_.write(timeStamp(true));
  out_.put('"');
  jsonField(out_, "client", entry.client);
  jsonField(out_, "method", entry.method);
  jsonField(out_, "path", entry.path);
  out_.write(",\"status\":");
  out_.write(std::to_string(entry.status));
  out_.write(",\"bytes\":");
  out_.write(std::to_string(entry.bytes));
  std::snprintf(number, sizeof number, "%.6f", seconds);
  out_.write(",\"duration_seconds\":");
  out_.write(number);
  // The JSON form keeps the member as null when there is no user, while the text form leaves the
  // word out.
  if (entry.user.empty())
    out_.write(",\"user\":null");
  else
    jsonField(out_, "user", entry.user);
  out_.write("}\n");
  out_.flush();
}

// The caller holds mutex_, which is not recursive, so this must not lock it again. The flush hands
// over each line at once instead of leaving it in the 64 KiB buffer.
void HubLog::writeLine(std::string_view line) {
  out_.write(line);
  out_.put('\n');
  out_.flush();
}

} // namespace monhub
