/*
 * A file (or standard input) as an input stream that tells a read error
 * from the end of the file: a failed read sets the stream's badbit, where
 * the standard file streams would report a plain end of file.
 */
#ifndef MONHUB_FILE_INPUT_H
#define MONHUB_FILE_INPUT_H

#include <istream>
#include <streambuf>
#include <string>

namespace monhub {

class FileInputBuffer : public std::streambuf {
public:
  // Takes fd over (standard input excepted) and closes it when done.
  explicit FileInputBuffer(int fd) : fd_(fd) {}
  ~FileInputBuffer() override;
  FileInputBuffer(const FileInputBuffer &) = delete;
  FileInputBuffer &operator=(const FileInputBuffer &) = delete;

protected:
  int_type underflow() override;

private:
  int fd_;
  char buffer_[64 * 1024];
};

class FileInput : public std::istream {
public:
  // path "-" reads standard input.  Throws std::runtime_error when path
  // cannot be opened.
  explicit FileInput(const std::string &path);

private:
  FileInputBuffer buffer_;
};

} // namespace monhub

#endif
