/*
 * The CSV reader: a small state machine over the characters of a stream.
 */
#include "csv_reader.h"

namespace monhub {

namespace {
// Turns a character stream into records of fields, one record for each call of next(). A call
// skips blank lines, then appends characters to the last field until a comma opens another or a
// line end closes the record. Characters are consumed through get(), which keeps the line count
// behind recordLine() and the message about an unclosed quote.
constexpr int kEof = std::char_traits<char>::eof();
}

CsvReader::CsvReader(std::istream &in, std::size_t maxFieldBytes)
    : in_(in), maxFieldBytes_(maxFieldBytes) {}

int CsvReader::peek() { return in_.peek(); }

int CsvReader::get() {
  int c = in_.get();
  // Only the line feed counts, so CRLF is one line, and line breaks inside quoted fields are
  // counted too.
  if (c == '\n')
    ++line_;
  return c;
}

void CsvReader::skipToNextLine() {
  int c;
  while ((c = get()) != kEof && c != '\n') {
  }
}

CsvReader::Result CsvReader::next(std::vector<std::string> &fields, std::string &error) {
  // Bytes of a would-be byte order mark that turned out to be text.
  std::string carried;
  if (!started_) {
    started_ = true;
    const char bom[] = "\xEF\xBB\xBF";
    // The stream yields bytes as 0 to 255, so the mark's bytes need the cast to compare equal
    // where char is signed. Peeking first leaves the first byte that differs in the stream.
    for (int i = 0; i < 3 && peek() == static_cast<unsigned char>(bom[i]); ++i)
      carried.push_back(static_cast<char>(get()));
    if (carried.size() == 3)
      carried.clear();
  }
  // Blank lines stand between records, not for them.
  while (carried.empty() && (peek() == '\n' || peek() == '\r')) {
    if (get() == '\r' && peek() == '\n')
      get();
  }
  // Taken after the blank lines: for two empty lines and then a record, this is 3.
  recordLine_ = line_;
  fields.clear();
  if (peek() == kEof && carried.empty())
    return Result::kEnd;

  auto malformed = [&](const std::string &why) {
    error = why;
    // The first field is added before the loop, so size() is at least 1 here and the subtraction
    // cannot wrap.
    malformedField_ = fields.size() - 1;
    malformedByLength_ = false;
    skipToNextLine();
    return Result::kMalformed;
  };
  auto tooLong = [&] {
    Result result =
        malformed("a field is longer than " + std::to_string(maxFieldBytes_) + " bytes");
    // Set after malformed(), which clears it.
    malformedByLength_ = true;
    return result;
  };

  fields.emplace_back(std::move(carried));
  for (;;) {
    std::string &field = fields.back();
    int c = get();
    if (c == '"' && field.empty()) {
      // A quoted field: runs to the quote that is not doubled.
      const std::size_t quoteLine = line_;
      for (;;) {
        c = get();
        if (c == kEof) {
          error = "the quoted field that begins on line " + std::to_string(quoteLine) +
                  " is not closed";
          malformedField_ = fields.size() - 1;
          malformedByLength_ = false;
          return Result::kMalformed;
        }
        if (c == '"') {
          if (peek() != '"')
            break;
          get();
        }
        // Tested before the append, so a field of exactly the maximum passes. A doubled quote
        // counts as one byte.
        if (field.size() == maxFieldBytes_)
          return tooLong();
        field.push_back(static_cast<char>(c));
      }
      c = get();
      if (c != ',' && c != '\n' && c != '\r' && c != kEof)
        return malformed("text follows the closing quote of a field");
    } else {
      while (c != ',' && c != '\n' && c != '\r' && c != kEof) {
        if (c == '"')
          return malformed("a quote stands inside an unquoted field");
        if (field.size() == maxFieldBytes_)
          return tooLong();
        field.push_back(static_cast<char>(c));
        c = get();
      }
    }
    // A comma opens the next field at once, so "a," yields two fields, the second empty.
    if (c == ',') {
      fields.emplace_back();
      continue;
    }
    if (c == '\r') {
      if (peek() != '\n')
        return malformed("a carriage return stands alone outside quotes");
      get();
    }
    return Result::kRecord;
  }
}

} // namespace monhub
