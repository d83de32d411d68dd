// Copies that cannot be taken: nothing is shown, the copies already taken
// are released (the leak checkers of the sanitizer and memcheck runs hold
// this executable to it), and an error record says why.
#include <gmock/gmock.h>

#include "failing_strdup.h"
#include "plugin_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::RecordingTrace;

namespace {

// Makes a chosen strdup call fail and checks that the message routines then show nothing and trace
// the reason. A test arms the failure by the number of the copy, calls a routine, and reads the
// host's recorded calls and the trace. TearDown disarms before the base class cleans up, so
// neither that cleanup nor a later test meets a failure still armed.
class NoMemoryTest : public PluginTest {
protected:
  void TearDown() override {
    testing_support::disarmStrdup();
    PluginTest::TearDown();
  }
};

TEST_F(NoMemoryTest, MessageFamilyShowsNothingWhenAnInsertCannotBeCopied) {
  // One round per insert: with failing at 2, "a" is copied, "b" fails and "c" is not tried.
  for (int failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    testing_support::FakeHost::reset();
    // Without this, the second round would find two texts where ElementsAre allows one.
    RecordingTrace::clear();
    testing_support::failNthStrdup(failing);
    displayThreeParamMessage("a", "b", "c", "KEY", "f.xml", true);
    EXPECT_EQ(testing_support::strdupCalls(), failing); // stops at the failure
    EXPECT_TRUE(host().displayMsgCalls.empty());
    EXPECT_THAT(RecordingTrace::texts("displayThreeParamMessage"),
                ElementsAre("no memory for the inserts of message [KEY]"));
  }
  testing_support::failNthStrdup(1);
  displayOneParamMessage("a", "KEY", "f.xml", false);
  EXPECT_TRUE(host().displayMsgCalls.empty());
}

TEST_F(NoMemoryTest, UnindentedMessagePrintsNothingWithoutItsTables) {
  for (int failing = 1; failing <= 2; ++failing) { // the key, then the blank value
    SCOPED_TRACE(failing);
    RecordingTrace::clear();
    testing_support::failNthStrdup(failing);
    displayUnindentedMessage("012U", "res.xml");
    // Both tables are attempted even when the key's copy fails, so the count is 2 in either round,
    // unlike the message family.
    EXPECT_EQ(testing_support::strdupCalls(), 2);
    EXPECT_THAT(host().vOutputCalls, IsEmpty());
    EXPECT_THAT(RecordingTrace::texts("displayUnindentedMessage"),
                ElementsAre("no memory for the output tables of [012U]"));
  }
}

TEST_F(NoMemoryTest, DeploymentMessageShowsNothingWhenAParameterCannotBeCopied) {
  char list[] = "p1,p2,p3,p4";
  // A parameter is traced after its copy succeeds: p1 and p2 leave records, p3 fails, and p4 is
  // not reached.
  testing_support::failNthStrdup(3);
  displayDeploymentErrorMessage("KDY1001E", list);
  EXPECT_THAT(host().cliXmlMsgCalls, IsEmpty());
  EXPECT_THAT(RecordingTrace::texts("displayDeploymentErrorMessage"),
              ElementsAre("param 1 = [p1]", "param 2 = [p2]",
                          "no memory for the parameters of message [KDY1001E]"));

  char other[] = "w1";
  testing_support::failNthStrdup(1);
  displayDeploymentWarningMessage("KDY2002W", other, "f.xml");
  EXPECT_THAT(host().displayMsgCalls, IsEmpty());
  EXPECT_THAT(RecordingTrace::texts("displayDeploymentWarningMessage"),
              ElementsAre("no memory for the parameters of message [KDY2002W]"));
}

TEST_F(NoMemoryTest, MessagesAreShownAgainOnceMemoryIsBack) {
  // The failure strikes a single copy, so the second call works without disarming.
  testing_support::failNthStrdup(1);
  displayOneParamMessage("a", "KEY", "f.xml", false);
  displayOneParamMessage("b", "KEY", "f.xml", false); // the second call's copy succeeds
  // Stops the test before index 0 of an empty list is read.
  ASSERT_EQ(host().displayMsgCalls.size(), 1u);
  EXPECT_THAT(host().displayMsgCalls[0].inserts, ElementsAre("b"));
}

} // namespace
