// Deployment result messages: the parameter list split into inserts.
#include <gmock/gmock.h>

#include <optional>

#include "plugin_fixture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

// Checks how a comma-separated list becomes the inserts of a deployment error or warning message.
// Each case pairs a list with the inserts expected from it, and both routines run over the same
// cases, though they reach the host through different calls. The fixture lends each routine a
// writable copy of the list, and the expected trace texts are built from the same inserts. The
// tests after the cases cover the trace formats, the bytes the split leaves in the list, and the
// flow records.
struct SplitCase {
  std::optional<std::string> list; // nullopt: a null list
  std::vector<std::string> inserts;
};

// A null list prints without quotes, which tells it apart from the empty list, printed as "".
void PrintTo(const SplitCase &c, std::ostream *os) {
  *os << (c.list ? "\"" + *c.list + "\"" : std::string("null list"));
}

// Numbering starts at 1 and follows the inserts kept, not the fields of the list: ",node1,HW"
// gives "param 1 = [node1]", then "param 2 = [HW]".
std::vector<std::string> paramRecords(const std::vector<std::string> &inserts) {
  std::vector<std::string> out;
  for (size_t i = 0; i < inserts.size(); ++i)
    out.push_back("param " + std::to_string(i + 1) + " = [" + inserts[i] + "]");
  return out;
}

class DeploymentMessageTest : public PluginTest, public testing::WithParamInterface<SplitCase> {
protected:
  // A writable copy of the case's list, as the routines split it in place.
  char *list() {
    // The routine has to receive a real null pointer here; an empty string is a case of its own.
    if (!GetParam().list)
      return nullptr;
    writable_.assign(GetParam().list->begin(), GetParam().list->end());
    // The terminator goes in before data() is taken, since push_back may move the buffer.
    writable_.push_back('\0');
    return writable_.data();
  }
  // A member, so that the characters outlive list() and last through the routine's call.
  std::vector<char> writable_;
};

TEST_P(DeploymentMessageTest, ErrorMessageComesFromTheDeploymentMessageFile) {
  const std::vector<std::string> &inserts = GetParam().inserts;
  displayDeploymentErrorMessage("KDY1001E", list());

  ASSERT_EQ(host().cliXmlMsgCalls.size(), 1u);
  const testing_support::CliXmlMsgCall &call = host().cliXmlMsgCalls[0];
  EXPECT_EQ(call.key, "KDY1001E");
  // With nothing to insert, the host gets a null table and a count of 0, not an empty table. This
  // holds for "", ",,," and a null list alike.
  EXPECT_EQ(call.insertsNull, inserts.empty());
  EXPECT_THAT(call.inserts, ElementsAreArray(inserts));
  EXPECT_EQ(call.file, "wpt_ctrl_msg.xml");
  EXPECT_EQ(call.insertCount, static_cast<int>(inserts.size()));
  // Style 0 sets both deployment messages apart from the console family, which passes 1.
  EXPECT_EQ(call.style, 0);
  EXPECT_TRUE(host().displayMsgCalls.empty());
  EXPECT_THAT(RecordingTrace::texts("displayDeploymentErrorMessage"),
              ElementsAreArray(paramRecords(inserts)));
}

TEST_P(DeploymentMessageTest, WarningMessageComesFromTheCallersFile) {
  const std::vector<std::string> &inserts = GetParam().inserts;
  displayDeploymentWarningMessage("KDY2002W", list(), "caller_msgs.xml");

  ASSERT_EQ(host().displayMsgCalls.size(), 1u);
  const testing_support::DisplayMsgCall &call = host().displayMsgCalls[0];
  EXPECT_EQ(call.key, "KDY2002W");
  EXPECT_EQ(call.insertsNull, inserts.empty());
  EXPECT_THAT(call.inserts, ElementsAreArray(inserts));
  EXPECT_EQ(call.file, "caller_msgs.xml");
  EXPECT_EQ(call.style, 0);
  EXPECT_EQ(call.insertCount, static_cast<int>(inserts.size()));
  // The caller has no say in this flag: the routine takes none and passes 1 each time.
  EXPECT_EQ(call.flag, 1);
  EXPECT_TRUE(host().cliXmlMsgCalls.empty());
  EXPECT_THAT(RecordingTrace::texts("displayDeploymentWarningMessage"),
              ElementsAreArray(paramRecords(inserts)));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DeploymentMessageTest,
    testing::Values(SplitCase{"node1", {"node1"}}, SplitCase{"node1,HW", {"node1", "HW"}},
                    // Extra commas between, before or after yield no empty insert.
                    SplitCase{"node1,,HW", {"node1", "HW"}},
                    SplitCase{",node1,HW", {"node1", "HW"}},
                    SplitCase{"node1,HW,", {"node1", "HW"}},
                    SplitCase{",,node1,,,HW,,", {"node1", "HW"}},
                    // Blanks are part of an insert.
                    SplitCase{" node1 , HW ", {" node1 ", " HW "}},
                    SplitCase{"a whole sentence", {"a whole sentence"}},
                    // At most five; the rest is dropped.
                    SplitCase{"1,2,3,4,5", {"1", "2", "3", "4", "5"}},
                    SplitCase{"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5"}},
                    SplitCase{"1,,2,3,,4,5,,6", {"1", "2", "3", "4", "5"}},
                    // No parameters: shown without inserts.
                    SplitCase{"", {}}, SplitCase{",,,", {}}, SplitCase{std::nullopt, {}}));

TEST_F(PluginTest, EachParameterRecordHasTheFormatOfItsNumber) {
  // A trace reader finds the nth parameter by its format, not only by the
  // text it reads.
  char list[] = "a,b,c,d,e,f";
  // Six parameters, one over the limit: "f" must leave no record.
  displayDeploymentErrorMessage("K", list);
  std::vector<std::string> formats;
  for (const TraceRecord &r : RecordingTrace::of("displayDeploymentErrorMessage"))
    if (r.kind == TraceRecord::Text)
      formats.push_back(r.format);
  EXPECT_THAT(formats, ElementsAre("param 1 = [%s]", "param 2 = [%s]", "param 3 = [%s]",
                                   "param 4 = [%s]", "param 5 = [%s]"));
}

// In "b,,c" the first comma becomes a terminator and the second is skipped unchanged. The comma
// after "e" is overwritten because it ends the fifth parameter, while the one between "f" and "g"
// survives.
TEST_F(PluginTest, ParameterListIsSplitInPlaceUpToTheFifth) {
  char list[] = "a,b,,c,d,e,f,g";
  displayDeploymentErrorMessage("K", list);
  // Each separator that ended a parameter is a terminator now; nothing after
  // the fifth parameter was split off.
  const char expected[] = "a\0b\0,c\0d\0e\0f,g";
  // Lengths are given because both arrays hold embedded terminators; built from the pointer alone,
  // each string would end after "a" and the comparison would prove little.
  EXPECT_EQ(std::string(list, sizeof list), std::string(expected, sizeof expected));
}

TEST_F(PluginTest, DeploymentMessagesTraceFlowWithoutAValue) {
  // At this level the two parameter texts for "a" and "b" are left out, so just entry and exit
  // remain.
  RecordingTrace::setLevel(RAS1_FLOW);
  char list[] = "a,b";
  displayDeploymentWarningMessage("K", list, "f.xml");
  const auto records = RecordingTrace::of("displayDeploymentWarningMessage");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, TraceRecord::Entry);
  EXPECT_EQ(records[1].kind, TraceRecord::Exit);
  EXPECT_EQ(RecordingTrace::blockOf("displayDeploymentWarningMessage")->entryLine, records[0].line);
}

} // namespace
