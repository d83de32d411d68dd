/*
 * A file (or standard input) as an input stream that tells a read error
 * from the end of the file: a failed read sets the stream's badbit, where
 * the standard file streams would report a plain end of file.
 */
#ifndef MONHUB_FILE_INPUT_H
#define MONHUB_FILE_INPUT_H

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

namespace monhub {

class FileInputBuffer : public std::streambuf {
public:
  // Whether a read that a signal interrupted is to end the input (as a
  // read error) rather than be tried again.
  using StopCheck = bool (*)();

  // Takes fd over (standard input excepted) and closes it when done.
  explicit FileInputBuffer(int fd) : fd_(fd) {}
  ~FileInputBuffer() override;
  FileInputBuffer(const FileInputBuffer &) = delete;
  FileInputBuffer &operator=(const FileInputBuffer &) = delete;

  void setStopCheck(StopCheck stopCheck) { stopCheck_ = stopCheck; }
  // The bytes handed to the reader so far.
  std::uint64_t consumed() const { return read_ - static_cast<std::uint64_t>(egptr() - gptr()); }
  int fd() const { return fd_; }

protected:
  int_type underflow() override;

private:
  int fd_;
  StopCheck stopCheck_ = nullptr;
  std::uint64_t read_ = 0;
  char buffer_[64 * 1024];
};

class FileInput : public std::istream {
public:
  // path "-" reads standard input.  Throws std::runtime_error when path
  // cannot be opened.
  explicit FileInput(const std::string &path);

  // The bytes read so far, and the size of the file (0 when it has none
  // known in advance: a pipe, a terminal).
  std::uint64_t bytesRead() const { return buffer_.consumed(); }
  std::uint64_t size() const;

  // See FileInputBuffer::StopCheck; a read ended so sets the badbit.
  void setStopCheck(FileInputBuffer::StopCheck stopCheck) { buffer_.setStopCheck(stopCheck); }

private:
  FileInputBuffer buffer_;
};

} // namespace monhub

#endif
