// Option lookup: one table of command lines, checked against both the
// plain-string and the array form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "wptcliutil.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// A matched option may still have no values, so matched is kept apart from expected: "-n" followed
// by "-x" matches with an empty list. expected and expectedIndices run in parallel, and the
// plain-string test reads an index for each expected value, so both need the same length.
struct LookupCase {
  const char *name;
  std::vector<const char *> line; // entry 0 first
  std::vector<const char *> optionNames;
  bool matched;                        // whether an option name matched
  std::vector<const char *> expected;  // the values, as the line spells them
  std::vector<size_t> expectedIndices; // where they stand on the line
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes.
void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

// A command line the routines may treat as the host's (writable entries).
struct CommandLine {
  // The strings are all stored before a pointer is taken. Growing the vector moves its strings,
  // and a short string keeps its characters inside the object, so pointers taken during the first
  // loop could dangle.
  explicit CommandLine(const std::vector<const char *> &line) {
    for (const char *entry : line)
      storage.emplace_back(entry);
    // For an empty entry this is the address of the terminator, so the entry "" still gets a valid
    // pointer.
    for (std::string &entry : storage)
      argv.push_back(&entry[0]);
    // Ends the array with a null pointer, as main's argv does.
    argv.push_back(nullptr);
  }
  // Counted from storage because argv holds one element more: four entries give 4 here, while
  // argv.size() is 5.
  int argc() const { return static_cast<int>(storage.size()); }
  std::vector<std::string> storage;
  std::vector<char *> argv;
};

class OptionLookupTest : public testing::TestWithParam<LookupCase> {};

// The plain-string form hands back an array of pointers, so this test compares addresses as well
// as the count and tells an absent option from one without values.
TEST_P(OptionLookupTest, PlainStringsPointIntoTheLine) {
  const LookupCase &c = GetParam();
  CommandLine line(c.line);
  std::vector<char *> names;
  for (const char *n : c.optionNames)
    names.push_back(const_cast<char *>(n));
  // values starts at an address that no allocation can return, so comparing with it later shows
  // whether the call stored an array of its own.
  char *untouchedMarker = nullptr;
  char **values = &untouchedMarker;
  // No case expects 99 values, so a call that leaves the count unwritten fails even where 0 is
  // expected.
  int count = 99;

  getCmdLineArgs(line.argc(), line.argv.data(), names.data(), static_cast<int>(names.size()),
                 &values, &count);

  // Fatal on a mismatch, because the loop below indexes the returned array up to the expected
  // size.
  ASSERT_EQ(count, static_cast<int>(c.expected.size()));
  // Without a match values still points at the local marker, so the test has to leave before free.
  if (!c.matched) {
    EXPECT_EQ(values, &untouchedMarker);
    return;
  }
  // Holds for a match without values too: {"p", "c", "-n", "-x", "1"} gives count 0 but a replaced
  // pointer.
  ASSERT_NE(values, &untouchedMarker);
  // Comparing two char pointers compares addresses. In values_follow_the_option, values[0] must be
  // argv[3] and values[1] argv[4].
  for (size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_EQ(values[i], line.argv[c.expectedIndices[i]]) << "not the line's own entry " << i;
  // The caller owns the array alone; the strings it points to belong to line.storage.
  free(values);
  // The line itself is only read.
  for (size_t i = 0; i < c.line.size(); ++i)
    EXPECT_EQ(line.storage[i], c.line[i]);
}

// Runs the same table through the array form, where a missing option and a match without values
// look alike: both leave just the element that was there before.
TEST_P(OptionLookupTest, ArrayFormAppendsCopiesAfterWhatItHeld) {
  const LookupCase &c = GetParam();
  CommandLine line(c.line);
  WPT::Array<WPT::String> names;
  for (const char *n : c.optionNames)
    names.append(WPT::String(n));
  WPT::Array<WPT::String> values;
  // With one element in place beforehand, a lookup that replaced the array instead of appending
  // would be noticed.
  values.append(WPT::String("held before"));

  getCmdLineArgsArray(line.argc(), line.argv.data(), names, values, false);

  std::vector<std::string> got;
  for (unsigned i = 0; i < values.getSize(); ++i)
    got.push_back(values[i].c_str().get());
  std::vector<std::string> expected{"held before"};
  // For given_twice the expected list becomes "held before", "a"; the second -n adds nothing.
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(names.getSize(), c.optionNames.size());
}

// Each case runs once in both parameterised tests. The last argument makes the case name part of
// the test name, so names must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionLookupTest,
    testing::Values(
        LookupCase{"values_follow_the_option",
                   {"prog", "cmd", "-n", "node1", "node2", "-t", "x"},
                   {"-n"},
                   true,
                   {"node1", "node2"},
                   {3, 4}},
        LookupCase{"values_to_the_end",
                   {"p", "c", "-n", "a", "b", "c"},
                   {"-n"},
                   true,
                   {"a", "b", "c"},
                   {3, 4, 5}},
        // Which entries are candidates.
        LookupCase{"count_of_three_examines_nothing", {"p", "c", "-n"}, {"-n"}, false, {}, {}},
        LookupCase{"shortest_line_that_matches", {"p", "c", "-n", "v"}, {"-n"}, true, {"v"}, {3}},
        LookupCase{"option_as_last_entry", {"p", "c", "-x", "1", "-n"}, {"-n"}, false, {}, {}},
        LookupCase{"entries_0_and_1_never_examined", {"-n", "-n", "x", "y"}, {"-n"}, false, {}, {}},
        LookupCase{"entry_among_other_values_is_compared",
                   {"p", "c", "-a", "host", "v"},
                   {"host"},
                   true,
                   {"v"},
                   {4}},
        // How entries compare.
        LookupCase{"case_is_ignored_values_keep_theirs",
                   {"p", "c", "-NoDe", "MixedCase"},
                   {"-node"},
                   true,
                   {"MixedCase"},
                   {3}},
        LookupCase{"whole_string_only", {"p", "c", "-nodes", "x"}, {"-node"}, false, {}, {}},
        LookupCase{
            "leading_dash_is_part_of_the_name", {"p", "c", "node", "x"}, {"-node"}, false, {}, {}},
        LookupCase{"no_names", {"p", "c", "-n", "x"}, {}, false, {}, {}},
        // Which values.
        LookupCase{"dash_entry_right_after", {"p", "c", "-n", "-x", "1"}, {"-n"}, true, {}, {}},
        LookupCase{"negative_number_ends_the_values",
                   {"p", "c", "-n", "5", "-3", "7"},
                   {"-n"},
                   true,
                   {"5"},
                   {3}},
        LookupCase{
            "empty_entry_is_a_value", {"p", "c", "-n", "", "b"}, {"-n"}, true, {"", "b"}, {3, 4}},
        // The first match decides.
        LookupCase{"given_twice", {"p", "c", "-n", "a", "-n", "b"}, {"-n"}, true, {"a"}, {3}},
        LookupCase{"first_on_the_line_wins_whatever_the_name_order",
                   {"p", "c", "-node", "x", "-n", "y"},
                   {"-n", "-node"},
                   true,
                   {"x"},
                   {3}}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST(OptionLookupArrayTest, UpperCasesOnlyWhenAsked) {
  CommandLine line({"p", "c", "-n", "Node1", "abc"});
  WPT::Array<WPT::String> names;
  names.append(WPT::String("-N"));
  WPT::Array<WPT::String> upper;
  getCmdLineArgsArray(line.argc(), line.argv.data(), names, upper, true);
  ASSERT_EQ(upper.getSize(), 2u);
  EXPECT_STREQ(upper[0].c_str(), "NODE1");
  EXPECT_STREQ(upper[1].c_str(), "ABC");
  // The line keeps its case.
  EXPECT_STREQ(line.argv[3], "Node1");
}

// Changes the source string and then destroys the line, so a value that still pointed into it
// could not read "kept" afterwards.
TEST(OptionLookupArrayTest, ValuesAreCopiesThatOutliveTheLine) {
  WPT::Array<WPT::String> names;
  names.append(WPT::String("-n"));
  WPT::Array<WPT::String> values;
  {
    CommandLine line({"p", "c", "-n", "kept"});
    getCmdLineArgsArray(line.argc(), line.argv.data(), names, values, false);
    line.storage[3] = "overwritten";
  }
  ASSERT_EQ(values.getSize(), 1u);
  EXPECT_STREQ(values[0].c_str(), "kept");
}

// Eleven values go into an array that starts empty, so it has to grow repeatedly while it already
// holds strings.
TEST(OptionLookupArrayTest, AppendingPastCapacityKeepsEveryValue) {
  std::vector<const char *> entries{"p", "c", "-n"};
  const std::vector<std::string> words{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
  for (const std::string &w : words)
    entries.push_back(w.c_str());
  CommandLine line(entries);
  WPT::Array<WPT::String> names;
  names.append(WPT::String("-n"));
  WPT::Array<WPT::String> values;
  getCmdLineArgsArray(line.argc(), line.argv.data(), names, values, false);
  ASSERT_EQ(values.getSize(), words.size());
  // Eleven appends must give capacity 11; doubling from one slot would end at 16.
  EXPECT_EQ(values.getCapacity(), words.size()); // exact growth, one slot at a time
  for (unsigned i = 0; i < values.getSize(); ++i)
    EXPECT_EQ(std::string(values[i].c_str()), words[i]);
}

} // namespace
