// A host name that cannot be copied: the lookup treats it as no host name,
// says so in an error record of its own, and the node host-name processor
// ends the command as for an address without a name.
#include "failing_strdup.h"
#include "util_fixture.h"

using testing::ElementsAre;
using testing_support::ChildScript;
using testing_support::ParseScript;
using testing_support::RecordingTrace;

namespace {

class HostnameNoMemoryTest : public UtilTest {
protected:
  void TearDown() override {
    testing_support::disarmStrdup();
    UtilTest::TearDown();
  }
};

TEST_F(HostnameNoMemoryTest, UncopiedNameIsNoNameWithAnErrorRecord) {
  char *hostname = nullptr;
  testing_support::failNthStrdup(1);
  EXPECT_EQ(getHostnameFromHostaddrResponse("ip#<NM>hostA</NM>#", &hostname), 0);
  EXPECT_EQ(testing_support::strdupCalls(), 1);
  EXPECT_EQ(hostname, nullptr);
  expectRecordUntouched();
  EXPECT_EQ(exitValue("getHostnameFromHostaddrResponse"), 0);
  EXPECT_THAT(RecordingTrace::texts("getHostnameFromHostaddrResponse"),
              ElementsAre("hostaddr string = [ip#<NM>hostA</NM>#]",
                          "no memory for a copy of the host name [hostA]"));

  // Memory is back: the same address gives its name again.
  EXPECT_EQ(getHostnameFromHostaddrResponse("ip#<NM>hostA</NM>#", &hostname), 0);
  ASSERT_NE(hostname, nullptr);
  EXPECT_STREQ(hostname, "hostA");
  free(hostname);
}

TEST_F(HostnameNoMemoryTest, NodeHostnameProcessorEndsAsWithoutAName) {
  host().childScripts.push_back(ChildScript{0, std::nullopt});
  host().parseScripts.push_back(ParseScript{0, {{"<NM>hostA</NM>"}}});
  testing_support::failNthStrdup(1);
  EXPECT_EQ(processGetNodeHostnameQuery("<soap/>", &request_, &sendSoapReq, &processed, "123E"), 8);
  EXPECT_EQ(request(), "123E@S@2@node1@HP");
  EXPECT_EQ(processed, 'Y');
  expectRecordUntouched();
  EXPECT_THAT(RecordingTrace::texts("processGetNodeHostnameQuery"),
              ElementsAre("GET_NODE_HOSTNAME QUERY RESPONSE = [<soap/>]",
                          "parsed host name returned NULL", "hostname returned NULL"));
  EXPECT_THAT(releases(), ElementsAre("arraySize [1] elements"));
}

} // namespace
