/*
 * Drawing the progress line: a carriage return, the line, and "erase to
 * the end of the line", so that a shorter line leaves nothing of a longer
 * one.
 */
#include "import_progress.h"

#include <cerrno>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

#include "count_text.h"

namespace monhub {

namespace {

constexpr std::size_t kDefaultWidth = 80;
constexpr std::size_t kLeastBar = 10;
const char kEraseToEnd[] = "\x1b[K";

std::string bytesText(double bytes) {
  const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

} // namespace

ImportProgress::ImportProgress(int fd, std::uint64_t totalBytes)
    : fd_(fd), totalBytes_(totalBytes), terminal_(isatty(fd) == 1),
      started_(std::chrono::steady_clock::now()), drawn_(started_) {}

ImportProgress::~ImportProgress() { clear(); }

std::string ImportProgress::render(std::uint64_t records, std::uint64_t bytes,
                                   std::uint64_t totalBytes, double seconds, std::size_t width) {
  // No program name: the user has just typed it, and an 80-column terminal
  // then keeps room for the bar.
  std::string line = countText(records, "record", "records") + ", ";
  if (totalBytes != 0)
    line +=
        bytesText(static_cast<double>(bytes)) + " of " + bytesText(static_cast<double>(totalBytes));
  else
    line += bytesText(static_cast<double>(bytes));
  if (seconds > 0)
    line += ", " + bytesText(static_cast<double>(bytes) / seconds) + "/s";
  if (totalBytes != 0) {
    const double share =
        bytes >= totalBytes ? 1.0 : static_cast<double>(bytes) / static_cast<double>(totalBytes);
    char percent[8];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(share * 100));
    // " [" + bar + "]" + percent, and a column left free so that the
    // terminal never wraps the line.
    const std::size_t around = 3 + std::string(percent).size() + 1;
    if (line.size() + around + kLeastBar <= width) {
      const std::size_t bar = width - line.size() - around;
      const auto done = static_cast<std::size_t>(share * static_cast<double>(bar));
      line += " [" + std::string(done, '#') + std::string(bar - done, '.') + "]";
    }
    line += percent;
  }
  if (width != 0 && line.size() >= width)
    line.resize(width - 1);
  return line;
}

void ImportProgress::update(std::uint64_t records, std::uint64_t bytes) {
  if (!terminal_)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (now - drawn_ < kRedrawInterval)
    return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  write("\r" + render(records, bytes, totalBytes_, seconds, width()) + kEraseToEnd);
  lineShown_ = true;
}

void ImportProgress::clear() {
  if (!lineShown_)
    return;
  write(std::string("\r") + kEraseToEnd);
  lineShown_ = false;
}

void ImportProgress::write(const std::string &text) const {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return; // a terminal that is gone is no reason to stop the import
    done += static_cast<std::size_t>(n);
  }
}

std::size_t ImportProgress::width() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col != 0)
    return size.ws_col;
  return kDefaultWidth;
}

} // namespace monhub
