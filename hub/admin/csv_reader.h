/*
 * A strict reader of comma-separated values as RFC 4180 defines them:
 * fields separated by commas, records by CRLF or LF, a field in double
 * quotes may hold commas, line breaks and doubled quotes.  A leading UTF-8
 * byte order mark and blank lines are skipped.  Records are read one at a
 * time from a stream, so input of any size, a pipe included, is read as it
 * arrives.
 *
 * Malformed input (a quote inside an unquoted field, text after a closing
 * quote, an unterminated quote, an overlong field) is reported with the
 * line it is on; after it the reader goes on at the next line, so that one
 * pass can report every bad record.  An unterminated quote ends the input.
 */
#ifndef MONHUB_CSV_READER_H
#define MONHUB_CSV_READER_H

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace monhub {

class CsvReader {
public:
  enum class Result { kRecord, kMalformed, kEnd };

  // maxFieldBytes bounds each field, so that a stray quote cannot make one
  // field of the whole input.
  explicit CsvReader(std::istream &in, std::size_t maxFieldBytes = 64 * 1024);

  // Reads the next record into fields; on kMalformed, error says why.
  Result next(std::vector<std::string> &fields, std::string &error);

  // The line (from 1) on which the record last read began.
  std::size_t recordLine() const { return recordLine_; }

  // After kMalformed: the field (from 0) in which the record went wrong,
  // and whether it was a field longer than maxFieldBytes.
  std::size_t malformedField() const { return malformedField_; }
  bool malformedByLength() const { return malformedByLength_; }

private:
  int peek();
  int get();
  void skipToNextLine();

  std::istream &in_;
  const std::size_t maxFieldBytes_;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 0;
  std::size_t malformedField_ = 0;
  bool malformedByLength_ = false;
  bool started_ = false;
};

} // namespace monhub

#endif
