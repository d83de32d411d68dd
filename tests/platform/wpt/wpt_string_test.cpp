/*
 * Pins down how the string class behaves as a value: construction, assignment, appending,
 * searching, cutting, trimming and upper-casing, then the lifetime of the CharStar texts that
 * c_str() hands out. Nearly all string checks go through hasText, which compares the reported
 * length with the text, so a length left stale by an in-place change fails too. Find, substr and
 * trim run from tables through parameterized tests. The changing calls return the string itself,
 * which is why they can be chained.
 */
#include "string_invariant.h"
#include "wpt_string.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using WPT::CharStar;
using WPT::String;

TEST(StringConstruction, DefaultIsEmptyInEverySlotOfAnArray) {
  String single;
  EXPECT_TRUE(hasText(single, ""));
  std::vector<String> slots(16);
  for (const String &slot : slots)
    EXPECT_TRUE(hasText(slot, ""));
  // Array new runs the default constructor for each element, a different path from the vector's.
  std::unique_ptr<String[]> array(new String[4]);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(hasText(array[i], ""));
}

TEST(StringConstruction, CopiesTheTextSoTheCallerMayReuseItsBuffer) {
  char buffer[] = "caller's text";
  String s(buffer);
  // Overwrites the letters but leaves the terminating null, so a string that had kept the pointer
  // would read as a run of x.
  std::memset(buffer, 'x', sizeof buffer - 1);
  EXPECT_TRUE(hasText(s, "caller's text"));

  // A null pointer is accepted and gives the empty string.
  String fromNull(static_cast<const char *>(nullptr));
  EXPECT_TRUE(hasText(fromNull, ""));
}

TEST(StringConstruction, CopiesAreIndependent) {
  String original("Some Text");
  String copy(original);
  // Changes the source after the copy, in length and in content. A shared buffer would show up in
  // copy.
  original.append(String(" more")).toUpper();
  EXPECT_TRUE(hasText(copy, "Some Text"));
  EXPECT_TRUE(hasText(original, "SOME TEXT MORE"));

  String assigned;
  assigned = copy;
  // The same check for assignment, again by changing the source afterwards.
  copy.assign(" x ").trim();
  EXPECT_TRUE(hasText(assigned, "Some Text"));
  EXPECT_TRUE(hasText(copy, "x"));
}

TEST(StringAssignment, SelfAssignmentKeepsTheText) {
  String s("unchanged");
  // Going through a reference is still self-assignment, without the compiler warning that a plain
  // s = s can draw. Releasing the old buffer before copying would lose the text here.
  String &alias = s;
  s = alias;
  EXPECT_TRUE(hasText(s, "unchanged"));

  String empty;
  String &emptyAlias = empty;
  empty = emptyAlias;
  EXPECT_TRUE(hasText(empty, ""));
}

TEST(StringAssignment, AssignFromOwnChangeInPlace) {
  String s("mixed Case");
  // toUpper() returns s itself, so this is a self-assignment of a string that has just been
  // changed in place.
  s = s.toUpper();
  EXPECT_TRUE(hasText(s, "MIXED CASE"));
  s = s.trim();
  EXPECT_TRUE(hasText(s, "MIXED CASE"));
}

TEST(StringAssignment, AssignReplacesTheWholeContents) {
  String s("a rather long text");
  s.assign("short");
  EXPECT_TRUE(hasText(s, "short"));
  s.assign("now a longer text than before");
  EXPECT_TRUE(hasText(s, "now a longer text than before"));
  s.assign("");
  EXPECT_TRUE(hasText(s, ""));
  s.assign("again");
  // Null empties the string, just as "" does, even when it held text before.
  s.assign(nullptr);
  EXPECT_TRUE(hasText(s, ""));

  String fromOwnText("own");
  // The CharStar is a temporary that lives until the end of the statement, so the source stays
  // readable while the string replaces its own contents.
  fromOwnText.assign(fromOwnText.c_str());
  EXPECT_TRUE(hasText(fromOwnText, "own"));
}

TEST(StringAppend, AppendsInPlace) {
  String s;
  s.append(String("ab"));
  EXPECT_TRUE(hasText(s, "ab"));
  s.append(String()).append(String("cd"));
  EXPECT_TRUE(hasText(s, "abcd"));
}

TEST(StringAppend, AppendingItselfDoubles) {
  String s("ab");
  // Source and destination are one object, so the length to copy must be fixed before the string
  // grows: "ab" becomes "abab", and then "abababab".
  s.append(s);
  EXPECT_TRUE(hasText(s, "abab"));
  s.append(s);
  EXPECT_TRUE(hasText(s, "abababab"));

  String empty;
  empty.append(empty);
  EXPECT_TRUE(hasText(empty, ""));
}

// Both start and expected count characters from 0; an expected String::npos means not found.
struct FindCase {
  const char *haystack;
  const char *needle;
  unsigned start;
  unsigned expected;
};

void PrintTo(const FindCase &c, std::ostream *os) {
  *os << "\"" << c.needle << "\" in \"" << c.haystack << "\" from " << c.start;
}

class StringFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(StringFind, AnswersTheFirstOccurrenceAtOrAfterStart) {
  const FindCase &c = GetParam();
  const String haystack(c.haystack);
  EXPECT_EQ(haystack.find(String(c.needle), c.start), c.expected);
  EXPECT_TRUE(hasText(haystack, c.haystack));
}

// "needle and needle" searched from 1 skips the match at 0 and answers 11, which is 6 letters plus
// the 5 of " and ". In "overlapping aaa" the pair at 12 lies before start, so the overlapping one
// at 13 counts. An empty needle is found at any start up to the length: 3 in "abc" is still a hit,
// 4 is not. With a start of npos, adding the needle's length of 1 would wrap to 0, so a bounds
// check written as that sum would wrongly pass.
INSTANTIATE_TEST_SUITE_P(Cases, StringFind,
                         ::testing::Values(FindCase{"needle first", "needle", 0, 0},
                                           FindCase{"a needle inside", "needle", 0, 2},
                                           FindCase{"needle and needle", "needle", 1, 11},
                                           FindCase{"needle and needle", "needle", 11, 11},
                                           FindCase{"overlapping aaa", "aa", 13, 13},
                                           FindCase{"at the end", "end", 0, 7},
                                           FindCase{"no such thing", "needle", 0, String::npos},
                                           FindCase{"needle", "needle", 1, String::npos},
                                           FindCase{"short", "much longer needle", 0, String::npos},
                                           FindCase{"", "x", 0, String::npos},
                                           FindCase{"", "", 0, 0}, FindCase{"abc", "", 1, 1},
                                           FindCase{"abc", "", 3, 3},
                                           FindCase{"abc", "", 4, String::npos},
                                           FindCase{"abc", "c", String::npos, String::npos},
                                           FindCase{"abc", "", String::npos, String::npos}));

TEST(StringFindAbsent, ReadsAsMinusOneInASigned32BitInteger) {
  const unsigned at = String("haystack").find(String("needle"), 0);
  EXPECT_EQ(at, String::npos);
  // npos has all 32 bits set, so callers that keep the result in a signed 32-bit integer can test
  // for -1.
  EXPECT_EQ(static_cast<std::int32_t>(at), -1);
}

struct SubstrCase {
  const char *text;
  unsigned position;
  unsigned length;
  const char *expected;
};

void PrintTo(const SubstrCase &c, std::ostream *os) {
  *os << "\"" << c.text << "\".substr(" << c.position << ", " << c.length << ")";
}

class StringSubstr : public ::testing::TestWithParam<SubstrCase> {};

TEST_P(StringSubstr, TakesLengthCharactersFromPosition) {
  const SubstrCase &c = GetParam();
  const String s(c.text);
  const String part = s.substr(c.position, c.length);
  EXPECT_TRUE(hasText(part, c.expected));
  EXPECT_TRUE(hasText(s, c.text));
}

// In "hello world", 11 characters long, (2, 3) gives "llo"; read as an end position, 3 would give
// less. The length is cut to what remains, so (6, 100) gives the 5 characters of "world". For (6,
// npos) the 32-bit sum wraps to 5, below the position itself, so the limit has to come from 11 -
// 6. A position at or past the end gives an empty string and no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringSubstr,
    ::testing::Values(SubstrCase{"hello world", 0, 5, "hello"},
                      // A length, not an end position.
                      SubstrCase{"hello world", 6, 5, "world"},
                      SubstrCase{"hello world", 2, 3, "llo"},
                      SubstrCase{"hello world", 6, 100, "world"},
                      // position + length overflows.
                      SubstrCase{"hello world", 6, String::npos, "world"},
                      SubstrCase{"hello world", 1, String::npos - 1, "ello world"},
                      SubstrCase{"hello world", 3, 0, ""}, SubstrCase{"hello world", 10, 1, "d"},
                      SubstrCase{"hello world", 11, 1, ""}, SubstrCase{"hello world", 12, 1, ""},
                      SubstrCase{"hello world", String::npos, String::npos, ""},
                      SubstrCase{"", 0, 1, ""}));

struct TrimCase {
  const char *text;
  const char *expected;
};

void PrintTo(const TrimCase &c, std::ostream *os) { *os << "\"" << c.text << "\""; }

class StringTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(StringTrim, RemovesSurroundingBlanks) {
  const TrimCase &c = GetParam();
  String s(c.text);
  String &result = s.trim();
  // Compares addresses: trim() works in place and returns the same object, not a trimmed copy.
  EXPECT_EQ(&result, &s);
  EXPECT_TRUE(hasText(s, c.expected));
  // Trimming again changes nothing, and the trimmed string still grows.
  s.trim().append(String("!"));
  // Appending after a trim shows that the end of the text and the length moved together; with a
  // stale length the "!" would land in the wrong place.
  EXPECT_TRUE(hasText(s, (std::string(c.expected) + "!").c_str()));
}

// The fourth row has all six ASCII blanks on both sides, in mirrored order. Texts made of blanks
// alone shrink to empty, where the scans from both ends meet.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTrim,
    ::testing::Values(TrimCase{"  both ends  ", "both ends"}, TrimCase{"   leading", "leading"},
                      TrimCase{"trailing\r\n", "trailing"},
                      TrimCase{"\t\r\n\v\f every blank \f\v\n\r\t", "every blank"},
                      TrimCase{"inner  blanks stay", "inner  blanks stay"}, TrimCase{" x ", "x"},
                      TrimCase{"     ", ""}, TrimCase{" ", ""}, TrimCase{"", ""}));

// A range check that is off by one would change the backtick, brace, at sign or bracket. The UTF-8
// bytes lie above 0x7F and must pass through untouched, whatever the locale or the sign of char.
TEST(StringToUpper, ChangesOnlyAsciiLetters) {
  // The characters next to the letter ranges, and UTF-8 bytes of "äö".
  String s("`az{ @AZ[ 09 \xc3\xa4\xc3\xb6 mixed Case");
  String &result = s.toUpper();
  EXPECT_EQ(&result, &s);
  EXPECT_TRUE(hasText(s, "`AZ{ @AZ[ 09 \xc3\xa4\xc3\xb6 MIXED CASE"));

  String empty;
  EXPECT_TRUE(hasText(empty.toUpper(), ""));
}

TEST(CharStarLifetime, StaysValidAndUnchangedWhenTheStringChanges) {
  String s("first text");
  const CharStar held = s.c_str();
  // The longer text cannot fit in the old buffer, and toUpper() then changes the new one in place.
  // held must notice neither, so it cannot point into the string's live buffer.
  s.assign("a different and much longer text, so a new buffer");
  s.toUpper();
  EXPECT_STREQ(held, "first text");

  const CharStar other = s.c_str();
  s.trim().assign("");
  EXPECT_STREQ(other, "A DIFFERENT AND MUCH LONGER TEXT, SO A NEW BUFFER");
}

TEST(CharStarLifetime, StaysValidAfterTheStringIsDestroyed) {
  auto s = std::make_unique<String>("outlives its string");
  const CharStar held = s->c_str();
  // Destroys the string while held is in use; the text must belong to held.
  s.reset();
  EXPECT_STREQ(held, "outlives its string");
}

TEST(CharStarLifetime, CopiesAreIndependent) {
  auto original = std::make_unique<CharStar>("held text");
  CharStar copy(*original);
  CharStar assigned("to be replaced");
  assigned = *original;
  // Different addresses prove separate buffers; equal text alone would not.
  EXPECT_NE(copy.get(), original->get());
  // Once the source is gone, a buffer shared with it would be dangling in both copies.
  original.reset();
  EXPECT_STREQ(copy, "held text");
  EXPECT_STREQ(assigned, "held text");

  CharStar &alias = assigned;
  assigned = alias;
  EXPECT_STREQ(assigned, "held text");

  // A null pointer reads as empty text, so the result can be passed to C string functions.
  EXPECT_STREQ(CharStar(nullptr), "");
}
