/*
 * The progress of a long import on the user's terminal: one line on
 * standard error, redrawn in place at most kRedrawInterval apart, with the
 * records and bytes read, the rate, and a bar when the size of the input
 * is known.  Nothing at all is written when the output is not a terminal,
 * so that logs and pipes get only the result.  The line is the same for
 * any importer: it is told only records and bytes.
 */
#ifndef MONHUB_IMPORT_PROGRESS_H
#define MONHUB_IMPORT_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace monhub {

class ImportProgress {
public:
  static constexpr std::chrono::milliseconds kRedrawInterval{200};

  // Draws on fd when it is a terminal.  totalBytes is the size of the
  // input, 0 when it is not known (a pipe).
  ImportProgress(int fd, std::uint64_t totalBytes);
  // Clears the line.
  ~ImportProgress();
  ImportProgress(const ImportProgress &) = delete;
  ImportProgress &operator=(const ImportProgress &) = delete;

  bool shown() const { return terminal_; }

  // The figures so far; cheap enough for every record, as it draws only
  // when kRedrawInterval has passed since the last drawing.
  void update(std::uint64_t records, std::uint64_t bytes);

  // Erases the line, so that a message that follows starts a clean line;
  // the next update draws it again.
  void clear();

  // The line for these figures, at most width columns (a bar only where it
  // fits).
  static std::string render(std::uint64_t records, std::uint64_t bytes, std::uint64_t totalBytes,
                            double seconds, std::size_t width);

private:
  void write(const std::string &text) const;
  std::size_t width() const;

  const int fd_;
  const std::uint64_t totalBytes_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point drawn_;
  bool lineShown_ = false;
};

} // namespace monhub

#endif
