/*
 * The settings parser: which level a routine gets for a setting text, and
 * which items are reported and ignored.
 */
#include "trace_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table. After settings has been applied, levelFor(unit, label) must answer level.
// ignoredItems lists the text of the rejected items in the order they were reported, without the
// blanks around them, so order and count matter as well as content.
struct LevelCase {
  const char *settings;
  const char *unit;
  const char *label;
  int level;
  std::vector<std::string> ignoredItems;
};

// Google Test prints a failing row through this operator. Without it the row would be shown as raw
// bytes.
std::ostream &operator<<(std::ostream &out, const LevelCase &c) {
  return out << '"' << c.settings << "\" for " << c.unit << '/' << c.label;
}

class TraceSettingsLevels : public testing::TestWithParam<LevelCase> {};

// Each row gets its own parser object, so no level or pattern carries over from one row to the
// next. Here a reason must only be present; TraceSettingsReasons checks what it says.
TEST_P(TraceSettingsLevels, GivesTheMostSpecificLevelAndReportsBadItems) {
  const LevelCase &c = GetParam();
  ras1::TraceSettings settings;
  std::vector<ras1::SettingProblem> problems;
  settings.apply(c.settings, &problems);

  EXPECT_EQ(settings.levelFor(c.unit, c.label), c.level);
  std::vector<std::string> ignored;
  for (const ras1::SettingProblem &problem : problems) {
    ignored.push_back(problem.item);
    EXPECT_FALSE(problem.reason.empty()) << problem.item;
  }
  EXPECT_EQ(ignored, c.ignoredItems);
}

// The rows keep only the pointer, so the text needs static storage: the test bodies run long after
// the table is built.
const char kUnit[] = "wptclilistnodes.cpp";

// Levels are bits: error is 0x80, flow 0x40 and detail 0x01, so "flow,detail" is 0x41 and "all" is
// 0xC1. Names and hex numbers combine within one item, as in "0x2|flow" = 0x42. Separate items of
// the same kind do not: a later default replaces the earlier one, so "error; flow" gives 0x40 and
// not 0xC0. The kind of item outranks its position: in "label:*=detail; unit:*=flow" the label
// wins with 0x01 although the unit item comes last. One bad level name rejects its whole item, so
// "flow,,detail" contributes nothing.
INSTANTIATE_TEST_SUITE_P(
    Settings, TraceSettingsLevels,
    testing::Values(
        // Default levels
        LevelCase{"", kUnit, "listnodes", 0, {}}, LevelCase{"error", kUnit, "listnodes", 0x80, {}},
        LevelCase{"flow,detail", kUnit, "listnodes", 0x41, {}},
        LevelCase{"flow|error", kUnit, "listnodes", 0xC0, {}},
        LevelCase{"ALL", kUnit, "listnodes", 0xC1, {}},
        LevelCase{"none", kUnit, "listnodes", 0, {}},
        LevelCase{"none,error", kUnit, "listnodes", 0x80, {}},
        LevelCase{"0xC1", kUnit, "listnodes", 0xC1, {}},
        LevelCase{"0X40", kUnit, "listnodes", 0x40, {}},
        LevelCase{"0x2|flow", kUnit, "listnodes", 0x42, {}},
        LevelCase{"error; flow", kUnit, "listnodes", 0x40, {}},
        LevelCase{" ;; error ;; ", kUnit, "listnodes", 0x80, {}},
        // Units and labels: label over unit over default
        LevelCase{"error; unit:wptclilistnodes.cpp=all", kUnit, "listnodes", 0xC1, {}},
        LevelCase{
            "error; unit:wptclilistnodes.cpp=all", "wptcliutil_values.cpp", "listnodes", 0x80, {}},
        LevelCase{"error; unit:wptclilistnodes.cpp=all; label:displayAgentInfo=flow,detail",
                  kUnit,
                  "displayAgentInfo",
                  0x41,
                  {}},
        LevelCase{"label:displayAgentInfo=flow; unit:wptclilistnodes.cpp=all",
                  kUnit,
                  "displayAgentInfo",
                  0x40,
                  {}},
        LevelCase{
            "all; unit:wptclilistnodes.cpp=all; label:listnodes=none", kUnit, "listnodes", 0, {}},
        LevelCase{"label:listnodes=error; label:listnodes=detail", kUnit, "listnodes", 0x01, {}},
        LevelCase{"  unit: wptclilistnodes.cpp = flow , detail  ", kUnit, "listnodes", 0x41, {}},
        LevelCase{"Label:listnodes=flow", kUnit, "listnodes", 0x40, {}},
        LevelCase{"label:ListNodes=flow", kUnit, "listnodes", 0, {}},
        // A unit setting matches the unit text or its last path component
        LevelCase{
            "unit:wptclilistnodes.cpp=flow", "wpt/cli/wptclilistnodes.cpp", "listnodes", 0x40, {}},
        LevelCase{"unit:wpt/cli/wptclilistnodes.cpp=flow",
                  "wpt/cli/wptclilistnodes.cpp",
                  "listnodes",
                  0x40,
                  {}},
        LevelCase{
            "unit:cli/wptclilistnodes.cpp=flow", "wpt/cli/wptclilistnodes.cpp", "listnodes", 0, {}},
        LevelCase{"unit:wptclilistnodes=flow", kUnit, "listnodes", 0, {}},
        // '*' stands for any text, in units and labels; the item given last
        // of those that match counts
        LevelCase{"error; unit:*=all", kUnit, "listnodes", 0xC1, {}},
        LevelCase{"unit:*=all", "wpt/cli/wptclilistnodes.cpp", "listnodes", 0xC1, {}},
        LevelCase{"unit:wptcli*.cpp=flow", "wpt/cli/wptclilistnodes.cpp", "listnodes", 0x40, {}},
        LevelCase{"unit:wpt/*/wptclilistnodes.cpp=flow",
                  "wpt/cli/wptclilistnodes.cpp",
                  "listnodes",
                  0x40,
                  {}},
        LevelCase{"unit:*util*=flow", kUnit, "listnodes", 0, {}},
        LevelCase{"unit:*=all; unit:wptclilistnodes.cpp=none", kUnit, "listnodes", 0, {}},
        LevelCase{"unit:wptclilistnodes.cpp=none; unit:*=all", kUnit, "listnodes", 0xC1, {}},
        LevelCase{"label:list*=flow", kUnit, "listnodes", 0x40, {}},
        LevelCase{"label:*nodes=flow", kUnit, "listnodes", 0x40, {}},
        LevelCase{"label:l*s*s=flow", kUnit, "listnodes", 0x40, {}},
        LevelCase{"label:l*x*s=flow", kUnit, "listnodes", 0, {}},
        LevelCase{"label:*=detail; unit:*=flow", kUnit, "listnodes", 0x01, {}},
        // Malformed items are ignored; the rest still applies
        LevelCase{"bogus; unit:wptclilistnodes.cpp=flow", kUnit, "listnodes", 0x40, {"bogus"}},
        LevelCase{"error; unit:wptclilistnodes.cpp",
                  kUnit,
                  "listnodes",
                  0x80,
                  {"unit:wptclilistnodes.cpp"}},
        LevelCase{"unit:=all; flow", kUnit, "listnodes", 0x40, {"unit:=all"}},
        LevelCase{"label:listnodes=; error", kUnit, "listnodes", 0x80, {"label:listnodes="}},
        LevelCase{"node:listnodes=all; error", kUnit, "listnodes", 0x80, {"node:listnodes=all"}},
        LevelCase{"listnodes=all", kUnit, "listnodes", 0, {"listnodes=all"}},
        LevelCase{"flow,,detail; error", kUnit, "listnodes", 0x80, {"flow,,detail"}},
        LevelCase{"error; label:listnodes=flow,verbose",
                  kUnit,
                  "listnodes",
                  0x80,
                  {"label:listnodes=flow,verbose"}},
        LevelCase{"0x; 0xG1; 0x123456789; 0x80000000; 193",
                  kUnit,
                  "listnodes",
                  0,
                  {"0x", "0xG1", "0x123456789", "0x80000000", "193"}},
        LevelCase{"flow; bogus; detail", kUnit, "listnodes", 0x01, {"bogus"}}));

// Each item is malformed in one way. Only a part of the reason is compared, so the wording around
// it may change without breaking the test.
TEST(TraceSettingsReasons, NameWhatIsWrong) {
  struct Case {
    const char *item;
    const char *reasonPart;
  } cases[] = {
      {"flow,verbose", "unknown level \"verbose\""},
      {"unit:a.cpp", "missing \"=<levels>\""},
      {"label:=flow", "missing name"},
      {"label:f=", "no level given"},
      {"0x1FFFFFFFF", "1 to 8 hex digits"},
      {"0x80000000", "out of range"},
      {"node:f=flow", "unit:<source file>=<levels>"},
  };
  for (const Case &c : cases) {
    ras1::TraceSettings settings;
    std::vector<ras1::SettingProblem> problems;
    settings.apply(c.item, &problems);
    // Must hold before problems[0] is read. A failed ASSERT leaves the test function at once, so
    // an empty vector is never indexed, but the cases after it do not run either.
    ASSERT_EQ(problems.size(), 1u) << c.item;
    EXPECT_NE(problems[0].reason.find(c.reasonPart), std::string::npos)
        << c.item << ": " << problems[0].reason;
  }
}

// Covers the report of items that had no effect, such as misspelt names. It depends on the order
// of calls: levelFor records which items matched, and takeUnmatchedItems hands out the rest and
// empties the report.
TEST(TraceSettingsUnmatched, NamesEachItemThatMatchedNoRoutineOnce) {
  ras1::TraceSettings settings;
  std::vector<ras1::SettingProblem> problems;
  // One default and four scoped items. Two are near misses: "wptclilistnode.cpp" lacks the s
  // before the dot and "lstnodes" lacks the first i. The other two are patterns that match the
  // routine asked about below.
  settings.apply("error; unit:wptclilistnode.cpp=all; unit:wptcli*=flow; label:lstnodes=all; "
                 "label:list*=detail",
                 &problems);
  // Misspelt names are still well formed, so apply has nothing to complain about; they only show
  // up once routines have asked for their levels.
  ASSERT_TRUE(problems.empty());
  // Nothing has asked yet: every scoped item is unmatched, the default is
  // no item of a unit or label.
  ras1::TraceSettings before = settings;
  // Taken from a copy, because taking empties the report and the original is still needed below.
  // The count is 4 and not 5, since "error" is a default.
  EXPECT_EQ(before.takeUnmatchedItems().size(), 4u);

  // Called for its side effect; the level is not looked at. Every matching item is marked, not
  // just the one that decides: "label:list*=detail" outranks "unit:wptcli*=flow", yet neither is
  // reported afterwards. The unit pattern matches through the last path component.
  settings.levelFor("wpt/cli/wptclilistnodes.cpp", "listnodes");
  // The items come back as they were written, in the order of the settings text.
  EXPECT_EQ(settings.takeUnmatchedItems(),
            (std::vector<std::string>{"unit:wptclilistnode.cpp=all", "label:lstnodes=all"}));
  EXPECT_TRUE(settings.takeUnmatchedItems().empty()); // once
}

// A pattern must cover the whole text, and a star may stand for nothing, so "a*c" matches "ac".
// Pieces between stars must appear in order: "a*b*c" fails on "aXcYb" because no c follows the b.
// The last piece must end the text, which is why "*.cpp" fails on "x.cppx". An empty pattern does
// not match "a".
TEST(TracePattern, StarStandsForAnyText) {
  struct Case {
    const char *pattern;
    const char *text;
    bool matches;
  } cases[] = {
      {"*", "", true},
      {"*", "abc", true},
      {"a*", "abc", true},
      {"*c", "abc", true},
      {"a*c", "ac", true},
      {"a*b*c", "aXbYbZc", true},
      {"**", "x", true},
      {"abc", "abc", true},
      // No match
      {"a*c", "ab", false},
      {"abc", "abcd", false},
      {"", "a", false},
      {"a*b*c", "aXcYb", false},
      {"*.cpp", "x.cppx", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ras1::matchesPattern(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

} // namespace
