/*
 * The CSV reader on well-formed and malformed input.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "csv_reader.h"

namespace monhub {
namespace {

struct Read {
  std::size_t line;
  bool malformed;
  std::vector<std::string> fields; // or the start of the error
};

std::vector<Read> readAll(const std::string &text, std::size_t maxField = 64) {
  std::istringstream in(text);
  CsvReader reader(in, maxField);
  std::vector<Read> reads;
  std::vector<std::string> fields;
  std::string error;
  CsvReader::Result result;
  while ((result = reader.next(fields, error)) != CsvReader::Result::kEnd) {
    if (result == CsvReader::Result::kMalformed)
      reads.push_back({reader.recordLine(), true, {error}});
    else
      reads.push_back({reader.recordLine(), false, fields});
  }
  return reads;
}

void expectReads(const std::string &text, const std::vector<Read> &expected) {
  std::vector<Read> reads = readAll(text);
  ASSERT_EQ(reads.size(), expected.size()) << text;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    EXPECT_EQ(reads[i].line, expected[i].line);
    EXPECT_EQ(reads[i].malformed, expected[i].malformed);
    if (reads[i].malformed) {
      EXPECT_NE(reads[i].fields[0].find(expected[i].fields[0]), std::string::npos)
          << reads[i].fields[0];
    } else {
      EXPECT_EQ(reads[i].fields, expected[i].fields);
    }
  }
}

TEST(CsvReader, WellFormed) {
  // Line ends of either kind; a last line without one.
  expectReads("a,b\r\nc,d\ne,f",
              {{1, false, {"a", "b"}}, {2, false, {"c", "d"}}, {3, false, {"e", "f"}}});
  // Empty fields.
  expectReads(",\n,,x\n", {{1, false, {"", ""}}, {2, false, {"", "", "x"}}});
  // Quoted fields with commas, doubled quotes and line breaks; the line of a
  // record is the line it begins on.
  expectReads("\"a,b\",\"say \"\"hi\"\"\"\n\"two\nlines\",x\nlast,\"\"\n",
              {{1, false, {"a,b", "say \"hi\""}},
               {2, false, {"two\nlines", "x"}},
               {4, false, {"last", ""}}});
  // Blank lines are skipped but counted.
  expectReads("a\n\n\r\nb\n", {{1, false, {"a"}}, {4, false, {"b"}}});
  // A byte order mark is not part of the first field; a lone 0xEF is.
  expectReads("\xEF\xBB\xBF\"NODE\",X\n", {{1, false, {"NODE", "X"}}});
  expectReads("\xEF\xBBz,y\n", {{1, false, {"\xEF\xBBz", "y"}}});
  // Blanks are data.
  expectReads(" a , b \n", {{1, false, {" a ", " b "}}});
}

TEST(CsvReader, MalformedRecordsAreReportedAndSkipped) {
  expectReads("ok,1\nbad\"quote,2\nok,3\n", {{1, false, {"ok", "1"}},
                                             {2, true, {"quote stands inside an unquoted field"}},
                                             {3, false, {"ok", "3"}}});
  expectReads("\"closed\"x,1\nok,2\n",
              {{1, true, {"text follows the closing quote"}}, {2, false, {"ok", "2"}}});
  expectReads("a\rb\nok\n", {{1, true, {"carriage return stands alone"}}, {2, false, {"ok"}}});
  // An unterminated quote swallows the rest; its line is where it began.
  expectReads("ok\n\"never\nclosed,\nat all\n",
              {{1, false, {"ok"}}, {2, true, {"begins on line 2 is not closed"}}});
  expectReads(std::string(65, 'x') + "\nok\n",
              {{1, true, {"longer than 64 bytes"}}, {2, false, {"ok"}}});
}

} // namespace
} // namespace monhub
