// Buffered writing to a file descriptor (see output_stream.h).
#include "output_stream.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace moncli {

OutputStream::OutputStream(int fd, std::size_t capacity)
    : m_fd(fd), m_capacity(capacity > 0 ? capacity : 1), m_buffer(new char[m_capacity]) {}

OutputStream::~OutputStream() { flush(); }

// Repeats after a partial write, from the first byte not yet taken, and after EINTR. Another errno
// is kept in m_error and not cleared, so later calls write nothing.
bool OutputStream::writeAll(const char *data, std::size_t size) {
  while (size > 0 && m_error == 0) {
    const ssize_t n = ::write(m_fd, data, size);
    if (n < 0) {
      if (errno != EINTR)
        m_error = errno;
      continue;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return m_error == 0;
}

bool OutputStream::flush() {
  if (m_used > 0) {
    writeAll(m_buffer.get(), m_used);
    // Emptied even after a failure: the bytes are dropped, and callers can go on filling the
    // buffer without running past its end.
    m_used = 0;
  }
  return m_error == 0;
}

void OutputStream::writeLarge(std::string_view text) {
  // What is buffered goes out first to keep the order. A text shorter than the capacity then fits
  // the empty buffer, so the call to write below copies it and does not come back here.
  flush();
  if (text.size() >= m_capacity)
    writeAll(text.data(), text.size());
  else
    write(text);
}

void OutputStream::writeWithinLimit(std::string_view text) {
  std::size_t keep = 0;
  // With two lines left, "a\nb\nc" moves keep to 2 and then 4; "c" is dropped and m_clipped set. A
  // piece without a line end is kept whole and uses up no line.
  while (keep < text.size() && m_linesLeft > 0) {
    const void *end = std::memchr(text.data() + keep, '\n', text.size() - keep);
    if (end == nullptr) {
      keep = text.size();
      break;
    }
    keep = static_cast<std::size_t>(static_cast<const char *>(end) - text.data()) + 1;
    --m_linesLeft;
  }
  if (keep < text.size())
    m_clipped = true;
  const std::size_t limit = m_lineLimit;
  // While the limit is set, write would call this method again without end.
  m_lineLimit = 0; // the plain path below
  write(text.substr(0, keep));
  m_lineLimit = limit;
}

std::string OutputStream::errorText() const { return m_error ? std::strerror(m_error) : ""; }

OutputStream &standardOutput() {
  static OutputStream stream(STDOUT_FILENO);
  return stream;
}

void letClosedPipeEndTheProgram() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
}

} // namespace moncli
