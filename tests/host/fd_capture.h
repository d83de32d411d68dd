// Captures what the code under test writes to a file descriptor.
#ifndef TESTS_HOST_FD_CAPTURE_H
#define TESTS_HOST_FD_CAPTURE_H

#include <string>

// Everything in the file open on fd, read from its start.
std::string readFromStart(int fd);

class FdCapture {
public:
  explicit FdCapture(int fd);
  ~FdCapture();
  // Restores the descriptor and returns what was written meanwhile.
  std::string finish();

private:
  int m_fd;
  int m_saved;
  int m_file;
  bool m_done = false;
};

#endif
