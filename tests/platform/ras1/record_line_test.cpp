/*
 * The trace line: its fields, the escaping that keeps a record on one line,
 * and the cut at the length limit.
 */
#include "record_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <regex>
#include <string>

namespace {

// Formats a fixed origin with varying text and compares the line with a known head. The time zone
// is pinned to UTC for the suite because that head holds a time of day. A line that would pass
// kRecordLimit ends in a marker with the number of bytes lost; cutOf takes such a line apart, and
// the tests check that bytes kept plus bytes lost equal the bytes handed in.
class RecordLineTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. timegm reads the fields as UTC,
  // and the 123456789 nanoseconds appear in the head as .123456, truncated to microseconds.
  ras1::RecordOrigin origin() const {
    struct tm when = {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 22;
    when.tm_hour = 15;
    when.tm_min = 25;
    when.tm_sec = 35;
    return {{timegm(&when), 123456789}, 4242, 4243, "wptclilistnodes.cpp", "listnodes", 117};
  }

  // The string is built from the returned length, so no terminator is needed in the buffer.
  std::string format(std::string_view text, size_t lost = 0) const {
    char out[ras1::kRecordLimit + 1];
    out[ras1::kRecordLimit] = '\x5A'; // a guard byte the formatter must not touch
    const size_t length = ras1::formatRecordLine(origin(), text, lost, out);
    EXPECT_EQ(out[ras1::kRecordLimit], '\x5A');
    EXPECT_LE(length, ras1::kRecordLimit);
    return std::string(out, length);
  }

  // The head of every line of origin(), through the space after the line.
  const std::string head =
      "2026-12-22 15:25:35.123456 [4242:4243] wptclilistnodes.cpp listnodes:117 ";
};

// A count of 0 bytes means that the line carried no marker.
struct Cut {
  std::string kept;
  unsigned long long bytes;
};

// Splits a cut line into the text it kept and the count of its marker.
Cut cutOf(const std::string &line, size_t headSize) {
  static const std::regex marker(R"( \.\.\.\[cut (\d+) bytes\]\n$)");
  std::smatch match;
  // The regex sees just the last 64 bytes, which keeps it off lines of thousands of characters.
  // The marker fits even with a 20-digit count: 9 + 20 + 8 = 37 bytes.
  const std::string tail = line.substr(line.size() > 64 ? line.size() - 64 : 0);
  if (!std::regex_search(tail, match, marker))
    return {"", 0};
  const size_t keptEnd = line.size() - static_cast<size_t>(match.length(0));
  return {line.substr(headSize, keptEnd - headSize), std::stoull(match[1])};
}

TEST_F(RecordLineTest, CarriesTimePidTidUnitLabelLineAndText) {
  EXPECT_EQ(format("Entry"), head + "Entry\n");
  EXPECT_EQ(format("value = [%d]"), head + "value = [%d]\n");
}

TEST_F(RecordLineTest, EscapesControlCharactersSoARecordStaysOneLine) {
  // The literal is split because a hex escape swallows following hex digits: "\x01e" would be one
  // character. A tab passes unchanged, and so do the UTF-8 bytes below.
  EXPECT_EQ(format("a\nb\r\nc\td\x01"
                   "e\x7f"
                   "f\x1b[31m"),
            head + "a\\nb\\r\\nc\td\\x01e\\x7Ff\\x1B[31m\n");
  EXPECT_EQ(format("caf\xc3\xa9"), head + "caf\xc3\xa9\n");
}

TEST_F(RecordLineTest, KeepsARecordUpToTheLimitWhole) {
  // The 1 is for the newline, so this line fills the limit exactly and must carry no marker.
  const std::string text(ras1::kRecordLimit - head.size() - 1, 'x');
  const std::string line = format(text);
  EXPECT_EQ(line.size(), ras1::kRecordLimit);
  EXPECT_EQ(line, head + text + "\n");
}

TEST_F(RecordLineTest, CutsALongerRecordAndCountsWhatItLost) {
  struct Case {
    const char *name;
    std::string text;
    size_t lost;
  } cases[] = {
      {"one byte over", std::string(ras1::kRecordLimit - head.size(), 'x'), 0},
      {"far over", std::string(20000, 'y'), 0},
      {"lost before formatting", std::string(ras1::kRecordLimit - 1, 'z'), 12000},
      {"short text with lost bytes", "start", 100},
  };
  for (const Case &c : cases) {
    const std::string line = format(c.text, c.lost);
    const Cut cut = cutOf(line, head.size());
    ASSERT_NE(cut.bytes, 0u) << c.name << ": " << line.substr(line.size() - 40);
    EXPECT_EQ(line.compare(0, head.size(), head), 0) << c.name;
    EXPECT_EQ(c.text.compare(0, cut.kept.size(), cut.kept), 0) << c.name;
    // Bytes lost before formatting join the count: "start" with 100 lost must add up to 105.
    EXPECT_EQ(cut.kept.size() + cut.bytes, c.text.size() + c.lost) << c.name;
  }
}

TEST_F(RecordLineTest, NeverCutsInsideAUtf8SequenceOrAnEscape) {
  // The shifts move the limit across the three byte positions of a euro sign. Without the shift,
  // what is kept must be a multiple of 3.
  for (size_t shift = 0; shift < 4; ++shift) {
    std::string euros(shift, 'x');
    while (euros.size() < 3 * ras1::kRecordLimit)
      euros += "\xe2\x82\xac"; // the euro sign, three bytes
    const Cut cut = cutOf(format(euros), head.size());
    ASSERT_GE(cut.kept.size(), shift);
    EXPECT_EQ((cut.kept.size() - shift) % 3, 0u) << "shift " << shift;
    EXPECT_EQ(cut.kept.size() + cut.bytes, euros.size());
  }

  // Each newline takes two characters in the line but counts as one lost byte, hence the division
  // by 2 below.
  const std::string newlines(ras1::kRecordLimit, '\n');
  const Cut cut = cutOf(format(newlines), head.size());
  ASSERT_EQ(cut.kept.size() % 2, 0u);
  for (size_t i = 0; i < cut.kept.size(); i += 2)
    ASSERT_EQ(cut.kept.compare(i, 2, "\\n"), 0) << "at " << i;
  EXPECT_EQ(cut.kept.size() / 2 + cut.bytes, newlines.size());
}

TEST_F(RecordLineTest, CutsAnOverlongUnitNameToo) {
  ras1::RecordOrigin longUnit = origin();
  // A name of twice the limit puts the cut inside the head, so cutOf gets a head size of 0 and the
  // count covers the whole line except its newline.
  const std::string unit(ras1::kRecordLimit * 2, 'u');
  longUnit.unit = unit;
  char out[ras1::kRecordLimit];
  const std::string line(out, ras1::formatRecordLine(longUnit, "text", 0, out));
  const Cut cut = cutOf(line, 0);
  ASSERT_NE(cut.bytes, 0u);
  EXPECT_LE(line.size(), ras1::kRecordLimit);
  const std::string whole =
      "2026-12-22 15:25:35.123456 [4242:4243] " + unit + " listnodes:117 text";
  EXPECT_EQ(cut.kept.size() + cut.bytes, whole.size());
  EXPECT_EQ(whole.compare(0, cut.kept.size(), cut.kept), 0);
}

} // namespace
