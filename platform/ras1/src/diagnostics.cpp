/*
 * Reporting of the facility's own problems on standard error.
 */
#include "diagnostics.h"

#include <errno.h>
#include <unistd.h>

#include <string>

namespace ras1 {

void reportProblem(std::string_view message) {
  std::string line = "ras1: ";
  line.append(message);
  line.push_back('\n');
  const char *data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, data, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return; // nowhere left to complain to
    data += written;
    left -= static_cast<size_t>(written);
  }
}

} // namespace ras1
