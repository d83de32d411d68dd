// Console messages with one, two or three inserts, and the unindented
// keyed output.
#include <gmock/gmock.h>

#include <functional>

#include "plugin_fixture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

// Runs the console message routines against a recording host and checks the call that arrives
// there along with the trace left behind. One parameterized test serves the one, two and three
// insert routines: a case carries its inserts and a function that spreads them over the routine's
// arguments, and its label is also the name its trace is looked up by. The unindented output has
// tests of its own, as it reaches the host through another call, with a key table and a value
// table.
struct FamilyCase {
  const char *label;
  std::vector<std::string> inserts;
  bool flag;
  std::function<void(const std::vector<std::string> &, bool)> show;
};

// GoogleTest finds this by argument-dependent lookup when it prints a case.
void PrintTo(const FamilyCase &c, std::ostream *os) {
  *os << c.label << " flag " << c.flag;
  // Quotes keep empty and blank inserts visible: {"", " x "} prints as "" " x ".
  for (const std::string &i : c.inserts)
    *os << " \"" << i << "\"";
}

// This and the next two adapters give routines of different arity one signature. They index
// without a check, so a case needs at least as many inserts as its adapter reads.
void showOne(const std::vector<std::string> &i, bool flag) {
  displayOneParamMessage(i[0].c_str(), "KEY1", "file1.xml", flag);
}
void showTwo(const std::vector<std::string> &i, bool flag) {
  displayTwoParamMessage(i[0].c_str(), i[1].c_str(), "KEY1", "file1.xml", flag);
}
void showThree(const std::vector<std::string> &i, bool flag) {
  displayThreeParamMessage(i[0].c_str(), i[1].c_str(), i[2].c_str(), "KEY1", "file1.xml", flag);
}

// PluginTest already brings the testing::Test base, so only the parameter interface is added;
// TestWithParam would bring a second one.
class MessageFamilyTest : public PluginTest, public testing::WithParamInterface<FamilyCase> {};

TEST_P(MessageFamilyTest, HandsTheInsertsInOrderWithTheFixedStyleAndTheFlag) {
  const FamilyCase &c = GetParam();
  c.show(c.inserts, c.flag);

  ASSERT_EQ(host().displayMsgCalls.size(), 1u);
  const testing_support::DisplayMsgCall &call = host().displayMsgCalls[0];
  EXPECT_EQ(call.key, "KEY1");
  EXPECT_FALSE(call.insertsNull);
  EXPECT_THAT(call.inserts, ElementsAreArray(c.inserts));
  EXPECT_EQ(call.file, "file1.xml");
  EXPECT_EQ(call.style, 1);
  // Empty inserts count too: {"a b", "", "c"} gives 3.
  EXPECT_EQ(call.insertCount, static_cast<int>(c.inserts.size()));
  EXPECT_EQ(call.flag, c.flag ? 1 : 0);
  // A message has to leave by one route only, so the other two must stay unused.
  EXPECT_TRUE(host().cliXmlMsgCalls.empty());
  EXPECT_TRUE(host().vOutputCalls.empty());

  // Flow events only, the exit without a value.
  const auto records = RecordingTrace::of(c.label);
  // Also proves that a successful call writes no text record, since a third record would fail
  // here.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, TraceRecord::Entry);
  EXPECT_EQ(records[1].kind, TraceRecord::Exit);
  // The entry record must carry the same line that the routine's trace block holds as its entry
  // line.
  EXPECT_EQ(RecordingTrace::blockOf(c.label)->entryLine, records[0].line);
}

INSTANTIATE_TEST_SUITE_P(
    Inserts, MessageFamilyTest,
    testing::Values(FamilyCase{"displayOneParamMessage", {"node1"}, false, showOne},
                    FamilyCase{"displayOneParamMessage", {"node1"}, true, showOne},
                    // An empty insert goes on as an empty string.
                    FamilyCase{"displayOneParamMessage", {""}, false, showOne},
                    FamilyCase{"displayTwoParamMessage", {"first", "second"}, true, showTwo},
                    FamilyCase{"displayTwoParamMessage", {"", " x "}, false, showTwo},
                    FamilyCase{"displayThreeParamMessage", {"a", "b", "c"}, false, showThree},
                    FamilyCase{"displayThreeParamMessage", {"a b", "", "c"}, true, showThree}));

TEST_F(PluginTest, UnindentedMessageIsTheOneKeyWithABlankValue) {
  displayUnindentedMessage("012U", "res.xml");

  ASSERT_EQ(host().vOutputCalls.size(), 1u);
  const testing_support::VOutputCall &call = host().vOutputCalls[0];
  EXPECT_THAT(call.keys, ElementsAre("012U"));
  EXPECT_EQ(call.resourceFile, "res.xml");
  EXPECT_EQ(call.keyCount, 1);
  EXPECT_EQ(call.valueCount, 1);
  // The value is a single blank, not an empty string.
  EXPECT_THAT(call.values, ElementsAre(" "));
  EXPECT_EQ(call.rawFlag, 0);
  EXPECT_TRUE(host().displayMsgCalls.empty());

  // Both one-entry tables go back through deleteValuesArray.
  EXPECT_THAT(RecordingTrace::texts("deleteValuesArray"),
              ElementsAre("arraySize [1] elements", "freed [1] elements", "array ptr freed",
                          "arraySize [1] elements", "freed [1] elements", "array ptr freed"));
  const auto records = RecordingTrace::of("displayUnindentedMessage");
  // The releases are traced under deleteValuesArray, so they do not add to this routine's two
  // records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, TraceRecord::Entry);
  EXPECT_EQ(records[1].kind, TraceRecord::Exit);
}

// An empty key is passed on like any other, not taken as nothing to show.
TEST_F(PluginTest, UnindentedMessageWithAnEmptyKeyStillMakesTheCall) {
  displayUnindentedMessage("", "res.xml");
  ASSERT_EQ(host().vOutputCalls.size(), 1u);
  EXPECT_THAT(host().vOutputCalls[0].keys, ElementsAre(""));
  EXPECT_THAT(host().vOutputCalls[0].values, ElementsAre(" "));
}

TEST_F(PluginTest, ConsoleMessagesWriteNothingWithTracingOff) {
  RecordingTrace::setLevel(0);
  displayTwoParamMessage("a", "b", "K", "f", false);
  displayUnindentedMessage("K", "f");
  // Looks at the records of all routines, so the helpers that free the tables must be silent as
  // well. The two checks below show that the messages themselves still go out.
  EXPECT_TRUE(RecordingTrace::records().empty());
  EXPECT_EQ(host().displayMsgCalls.size(), 1u);
  EXPECT_EQ(host().vOutputCalls.size(), 1u);
}

} // namespace
