/*
 * Reading files through read(2), so that its errors reach the reader.
 */
#include "file_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace monhub {

namespace {

// Opens a path or standard input and feeds its bytes to an istream in blocks of at most 64 KiB.
// underflow() refills the buffer once it is used up and adds to the total from which consumed()
// subtracts what is still unread.
int openForReading(const std::string &path) {
  if (path == "-")
    return STDIN_FILENO;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  return fd;
}

} // namespace

FileInputBuffer::~FileInputBuffer() {
  if (fd_ != STDIN_FILENO)
    ::close(fd_);
}

FileInputBuffer::int_type FileInputBuffer::underflow() {
  ssize_t n;
  // An interrupted read is tried again unless the stop check says to end; the EINTR is then thrown
  // like any other error.
  do {
    n = ::read(fd_, buffer_, sizeof buffer_);
  } while (n < 0 && errno == EINTR && (stopCheck_ == nullptr || !stopCheck_()));
  if (n < 0)
    // The stream turns this into its badbit.
    throw std::system_error(errno, std::generic_category(), "read");
  if (n == 0)
    return traits_type::eof();
  read_ += static_cast<std::uint64_t>(n);
  setg(buffer_, buffer_, buffer_ + n);
  return traits_type::to_int_type(buffer_[0]);
}

std::uint64_t FileInput::size() const {
  struct stat status {};
  if (fstat(buffer_.fd(), &status) != 0 || !S_ISREG(status.st_mode))
    return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// The base class is built before buffer_, so it starts without a buffer; attaching one afterwards
// also clears the badbit that the null buffer set.
FileInput::FileInput(const std::string &path)
    : std::istream(nullptr), buffer_(openForReading(path)) {
  rdbuf(&buffer_);
}

} // namespace monhub
