// Property validation over the rules' examples, and its two flow events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_fixture.h"

using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

// One call to the validation and its answer: 0 when the whole list is accepted, 1 when a text is
// rejected.
struct PropertyCase {
  const char *name;
  const char *group;
  std::vector<const char *> known;
  std::vector<const char *> texts;
  int expected;
};

void PrintTo(const PropertyCase &c, std::ostream *os) { *os << c.name; }

// The range constructor builds a String from each pointer. The result has to stay alive while its
// data() is in use, so the tests keep it in a local variable.
std::vector<WPT::String> strings(const std::vector<const char *> &texts) {
  return std::vector<WPT::String>(texts.begin(), texts.end());
}

// Derives both counts from the vectors, so they match the arrays and cannot be negative; tests of
// odd counts call validateProperties directly.
int validate(const char *group, const std::vector<WPT::String> &known,
             const std::vector<WPT::String> &texts) {
  return validateProperties(WPT::String(group), known.data(), static_cast<int>(known.size()),
                            texts.data(), static_cast<int>(texts.size()));
}

// Takes WithParamInterface rather than TestWithParam because PluginTest already derives from
// testing::Test, and a second copy of that base would be ambiguous. Every case therefore starts
// from the fixture's reset state.
class PropertyValidationTest : public PluginTest,
                               public testing::WithParamInterface<PropertyCase> {};

// One answer covers all texts of a case. The inputs are compared afterwards because trimming and
// case folding must not show in the caller's strings.
TEST_P(PropertyValidationTest, AnswersForTheWholeList) {
  const PropertyCase &c = GetParam();
  const std::vector<WPT::String> known = strings(c.known);
  const std::vector<WPT::String> texts = strings(c.texts);
  EXPECT_EQ(validate(c.group, known, texts), c.expected);
  // Nothing handed in is changed.
  for (size_t i = 0; i < c.texts.size(); ++i)
    EXPECT_STREQ(texts[i].c_str(), c.texts[i]);
  for (size_t i = 0; i < c.known.size(); ++i)
    EXPECT_STREQ(known[i].c_str(), c.known[i]);
}

// Upper case matters here: texts match in any case, but the two cases with the known name "port"
// are rejected for both "WPTQMC.PORT=1" and "wptqmc.port=1".
const std::vector<const char *> kPortUser = {"PORT", "USER"};

// Trimming comes before the name is compared. "  WPTQMC.USER = operator  " keeps the blank after
// USER and passes, while "WPTQMC.PORT   " shrinks to a bare name with nothing behind it and gives
// 1. An ENV_ setting passes for the group wptqmc without being listed, yet needs at least one
// known name: with an empty list it gives 1. A later known text does not turn a rejection back
// into 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, PropertyValidationTest,
    testing::Values(
        PropertyCase{"no_texts", "wptqmc", kPortUser, {}, 0},
        // Not of the group: accepted unseen.
        PropertyCase{"empty_text", "wptqmc", kPortUser, {""}, 0},
        PropertyCase{"blanks_only", "wptqmc", kPortUser, {"   \t"}, 0},
        PropertyCase{"other_group", "wptqmc", kPortUser, {"OTHER.ANYTHING=1"}, 0},
        PropertyCase{"group_not_at_the_start", "wptqmc", kPortUser, {"X.WPTQMC.FOO=1"}, 0},
        PropertyCase{"env_text_of_another_group", "other", kPortUser, {"WPTQMC.ENV_X=1"}, 0},
        // Known names.
        PropertyCase{"lower_case_text", "wptqmc", kPortUser, {"wptqmc.port=8"}, 0},
        PropertyCase{"blank_after_the_name_after_trimming",
                     "wptqmc",
                     kPortUser,
                     {"  WPTQMC.USER = operator  "},
                     0},
        PropertyCase{"group_in_any_case", "WptQmc", kPortUser, {"WPTQMC.PORT=1"}, 0},
        PropertyCase{"second_known_name", "wptqmc", kPortUser, {"WPTQMC.USER=x"}, 0},
        PropertyCase{"name_without_equals", "wptqmc", kPortUser, {"WPTQMC.PORT"}, 1},
        PropertyCase{"trailing_blank_is_trimmed_away", "wptqmc", kPortUser, {"WPTQMC.PORT   "}, 1},
        PropertyCase{
            "name_that_only_starts_with_a_known_one", "wptqmc", kPortUser, {"WPTQMC.PORTS=1"}, 1},
        PropertyCase{"unknown_name", "wptqmc", kPortUser, {"WPTQMC.BAD=2"}, 1},
        PropertyCase{"prefix_alone", "wptqmc", kPortUser, {"WPTQMC."}, 1},
        PropertyCase{"lower_case_known_name", "wptqmc", {"port"}, {"WPTQMC.PORT=1"}, 1},
        PropertyCase{"lower_case_known_name_lower_text", "wptqmc", {"port"}, {"wptqmc.port=1"}, 1},
        // Environment settings.
        PropertyCase{"env_setting", "wptqmc", kPortUser, {"WPTQMC.ENV_PATH=/opt"}, 0},
        PropertyCase{"env_setting_lower_case", "wptqmc", kPortUser, {"wptqmc.env_path=/opt"}, 0},
        PropertyCase{"env_setting_without_known_names", "wptqmc", {}, {"WPTQMC.ENV_PATH=/opt"}, 1},
        PropertyCase{"env_rule_is_only_for_wptqmc", "other", kPortUser, {"OTHER.ENV_PATH=1"}, 1},
        // The first failure decides.
        PropertyCase{"stops_at_the_first_unknown",
                     "wptqmc",
                     kPortUser,
                     {"WPTQMC.PORT=1", "WPTQMC.BAD=2", "WPTQMC.USER=3"},
                     1},
        PropertyCase{"mixed_groups_all_known",
                     "wptqmc",
                     kPortUser,
                     {"WPTQMC.PORT=1", "OTHER.X=2", "wptqmc.user=3", ""},
                     0}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

// Negative counts go in next to real arrays, so an answer that relied on the array contents would
// differ.
TEST_F(PluginTest, PropertyValidationCountsBelowOneAsNone) {
  const std::vector<WPT::String> texts = strings({"WPTQMC.BAD=1"});
  const std::vector<WPT::String> known = strings(kPortUser);
  // With -1 texts the bad one is not looked at, so the answer is 0.
  EXPECT_EQ(validateProperties(WPT::String("wptqmc"), known.data(), 2, texts.data(), -1), 0);
  // With -3 known names the text is still examined but has nothing to match, so the answer is 1.
  EXPECT_EQ(validateProperties(WPT::String("wptqmc"), known.data(), -3, texts.data(), 1), 1);
}

// Uses one accepted and one rejected text, so events written per text would raise the count above
// two.
TEST_F(PluginTest, PropertyValidationWritesOnlyItsFlowEvents) {
  const std::vector<WPT::String> texts = strings({"WPTQMC.PORT=1", "WPTQMC.BAD=2"});
  const std::vector<WPT::String> known = strings(kPortUser);
  EXPECT_EQ(validate("wptqmc", known, texts), 1);
  const auto records = RecordingTrace::of("validateProperties");
  // Fatal on a mismatch, since the next lines index both records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, TraceRecord::Entry);
  EXPECT_EQ(records[1].kind, TraceRecord::ExitValue);
  // The exit event carries the same value that the call returned.
  EXPECT_EQ(records[1].value, 1);

  // With the flow class off, nothing at all.
  RecordingTrace::setLevel(RAS1_DETAIL | RAS1_ERROR);
  // The answer must not depend on whether tracing is on.
  EXPECT_EQ(validate("wptqmc", known, texts), 1);
  // The two records of the first call must be gone by now as well, or the list would not be empty.
  EXPECT_TRUE(RecordingTrace::of("validateProperties").empty());
}

} // namespace
