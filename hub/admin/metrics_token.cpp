// Reading the metrics token (see metrics_token.h).
#include "metrics_token.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "file_trust.h"

namespace monhub {

namespace {

// Reads the metrics token from a file and refuses the file at the first thing wrong with it. The
// file is opened once and its type, owner and mode are checked on that descriptor before a byte is
// read, so the checks and the content concern the same file. Each failure leaves as an exception
// built by unusable.
constexpr std::size_t kMostTokenFileBytes = 4096;

std::runtime_error unusable(const std::string &path, const std::string &why) {
  return std::runtime_error("cannot use the metrics token file " + path + ": " + why);
}

} // namespace

std::string readMetricsToken(const std::string &path) {
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a named pipe from holding up the
  // open until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    throw unusable(path, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0)
    throw unusable(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    throw unusable(path, "not a regular file");
  if (const std::string why = filetrust::distrust(info, filetrust::kPrivateFile); !why.empty())
    throw unusable(path, why + " (" + filetrust::modeAndOwner(info) + "; it must be 0600)");
  // One byte over the limit, so that a file of 4096 bytes passes and a longer one shows itself by
  // filling the buffer.
  std::string text(kMostTokenFileBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw unusable(path, std::strerror(errno));
    if (n == 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMostTokenFileBytes)
    throw unusable(path, "it is larger than " + std::to_string(kMostTokenFileBytes) + " bytes");
  text.resize(got);
  std::string token = text.substr(0, text.find('\n'));
  if (!token.empty() && token.back() == '\r')
    token.pop_back();
  // Bytes above 127 are refused whether char is signed (below the blank) or not (above '~').
  for (char c : token)
    if (c <= ' ' || c > '~')
      throw unusable(path, "the token may hold printable ASCII characters only, no blanks");
  if (token.size() < kLeastMetricsTokenLength)
    throw unusable(path, "the token has fewer than " + std::to_string(kLeastMetricsTokenLength) +
                             " characters");
  return token;
}

} // namespace monhub
