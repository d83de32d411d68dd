/*
 * Redirects a descriptor into an unlinked temporary file with dup2, then puts the saved original
 * back and returns what the file collected.
 */
#include "fd_capture.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "output_stream.h"

FdCapture::FdCapture(int fd) : m_fd(fd) {
  moncli::standardOutput().flush();
  char path[] = "/tmp/moncli-capture-XXXXXX";
  m_file = mkstemp(path);
  unlink(path);
  m_saved = dup(fd);
  dup2(m_file, fd);
}

FdCapture::~FdCapture() { finish(); }

std::string FdCapture::finish() {
  if (m_done)
    return "";
  m_done = true;
  // Flushed before the descriptor is switched back, or text still buffered would miss the capture.
  moncli::standardOutput().flush();
  dup2(m_saved, m_fd);
  close(m_saved);
  std::string text = readFromStart(m_file);
  close(m_file);
  return text;
}

std::string readFromStart(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}
