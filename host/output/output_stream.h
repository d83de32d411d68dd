/*
 * Buffered writing to a file descriptor: everything the host prints on
 * standard output goes through one of these, so that tables of any size are
 * written in large blocks and messages keep their place among the rows.
 */
#ifndef MONCLI_OUTPUT_STREAM_H
#define MONCLI_OUTPUT_STREAM_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace moncli {

class OutputStream {
public:
  explicit OutputStream(int fd, std::size_t capacity = 1 << 20);
  ~OutputStream();
  OutputStream(const OutputStream &) = delete;
  OutputStream &operator=(const OutputStream &) = delete;

  void write(std::string_view text) {
    if (m_lineLimit != 0) {
      writeWithinLimit(text);
      return;
    }
    if (text.size() <= m_capacity - m_used) {
      std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
      m_used += text.size();
    } else {
      writeLarge(text);
    }
  }
  void put(char c) {
    if (m_lineLimit != 0) {
      writeWithinLimit({&c, 1});
      return;
    }
    if (m_used == m_capacity)
      flush();
    m_buffer[m_used++] = c;
  }
  // Writes out what is buffered; false once any write has failed.
  bool flush();
  // False when a write failed (the output is then incomplete); errorText
  // says why.
  bool good() const { return m_error == 0; }
  std::string errorText() const;

  // From now on at most lines more lines (0: no limit again): what comes
  // after the last of them is dropped, for a screen that shows no more
  // (--watch on a terminal).  clipped says whether anything was dropped.
  void limitLines(std::size_t lines) {
    m_lineLimit = lines;
    m_linesLeft = lines;
    m_clipped = false;
  }
  bool clipped() const { return m_clipped; }

private:
  void writeWithinLimit(std::string_view text);
  void writeLarge(std::string_view text);
  bool writeAll(const char *data, std::size_t size);

  int m_fd;
  std::size_t m_capacity;
  std::unique_ptr<char[]> m_buffer; // m_capacity bytes, m_used of them written
  std::size_t m_used = 0;
  int m_error = 0;
  std::size_t m_lineLimit = 0; // 0: none
  std::size_t m_linesLeft = 0;
  bool m_clipped = false;
};

// The host's standard output.
OutputStream &standardOutput();

// A closed pipe (moncli listnodes | head -1) ends the program at the next
// write, quietly, by SIGPIPE, as it ends cat or ls: the signal's default
// action is restored and the signal unblocked, so that a parent that
// ignored or blocked it does not turn the reader's exit into a write error.
// Called once at the start.
void letClosedPipeEndTheProgram();

} // namespace moncli

#endif
