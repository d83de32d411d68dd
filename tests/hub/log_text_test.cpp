/*
 * What a log line makes of the bytes a client sent.
 */
#include <gtest/gtest.h>

#include "log_text.h"

namespace monhub::test {
namespace {

TEST(LogText, EscapesWhatCouldForgeOrColourALine) {
  const std::pair<std::string, std::string> cases[] = {
      {"POST /soap 200 3 ms", "POST /soap 200 3 ms"},
      {"/z\nFAKE\x1b[31mLINE", "/z\\x0aFAKE\\x1b[31mLINE"},
      {std::string("a\0b\r\t\x7f", 6), "a\\x00b\\x0d\\x09\\x7f"},
      {"\xc2\x85next-line \xc2\x9b"
       "31m",
       "\\xc2\\x85next-line \\xc2\\x9b31m"}, // C1
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x8d \xc2\xa0",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x8d \xc2\xa0"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},                            // cut short
      {"\xc3(", "\\xc3("},                          // not followed by a continuation
      {"\xc0\xaf", "\\xc0\\xaf"},                   // overlong '/'
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},          // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
      {"a\\x1b", "a\\\\x1b"},                       // a backslash cannot pass for an escape
  };
  for (const auto &[text, logged] : cases)
    EXPECT_EQ(escapedForLog(text), logged) << logged;
}

} // namespace
} // namespace monhub::test
