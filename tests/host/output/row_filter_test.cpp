// The patterns and the HEADING=PATTERN words of --where.
#include <string>

#include <gtest/gtest.h>

#include "row_filter.h"

namespace {

TEST(RowFilter, PatternsMatchTheWholeCell) {
  struct Case {
    const char *text;
    const char *pattern;
    bool matches;
  };
  const Case cases[] = {
      // Plain text: the whole cell, ASCII case aside
      {"N", "N", true},
      {"N", "n", true},
      {"win01:HW", "WIN01:hw", true},
      {"win01:HW", "win01", false},
      {"", "", true},
      {"x", "", false},
      {"\xC3\x84", "\xC3\xA4", false}, // no case folding beyond ASCII
      // Stars
      {"win01:HW", "win*", true},
      {"win01:HW", "*:HW", true},
      {"win01:HW", "*01*", true},
      {"win01:HW", "*", true},
      {"", "*", true},
      {"", "**", true},
      {"win01:HW", "w*n*1*W", true},
      {"win01:HW", "*02*", false},
      {"abcabd", "*abd", true},
      {"abcab", "a*b*b", true},
      {"abcac", "a*b*b", false},
      // Escapes
      {"a*b", "a\\*b", true},
      {"axb", "a\\*b", false},
      {"a\\b", "a\\\\b", true},
      {"a\\", "a\\", true}, // a lone backslash at the end is itself
  };
  for (const Case &c : cases)
    EXPECT_EQ(moncli::matchesPattern(c.text, c.pattern), c.matches)
        << '"' << c.text << "\" against \"" << c.pattern << '"';
}

// Stars over a long cell that almost matches: the scan stays quadratic at
// worst, where a recursive matcher would try every split.
TEST(RowFilter, ManyStarsOverALongCellEndInAnswer) {
  const std::string text(20000, 'a');
  EXPECT_FALSE(moncli::matchesPattern(text, "*a*a*a*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(moncli::matchesPattern(text + "b", "*a*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST(RowFilter, WordsSplitAtTheirFirstEquals) {
  const std::optional<moncli::RowFilter> filter = moncli::parseRowFilter("Node=a=b*");
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->heading, "Node");
  EXPECT_EQ(filter->pattern, "a=b*");
  const std::optional<moncli::RowFilter> empty = moncli::parseRowFilter("Online=");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->pattern, "");
  EXPECT_FALSE(moncli::parseRowFilter("Online"));
  EXPECT_FALSE(moncli::parseRowFilter("=N"));
}

} // namespace
