// The managed-system chain run the way a deployment command runs it: each
// call of the request cycle hands the host's response to the processor of
// the outstanding query, and the host sends whatever is left in the buffer
// while sendSoapReq says so.
#include "util_fixture.h"

using testing::ElementsAre;
using testing_support::RecordingTrace;

namespace {

const char kOsFilter[] = " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";
const char kNoAgentMessage[] = "777E";

class ChainTest : public UtilTest {
protected:
  void SetUp() override {
    UtilTest::SetUp();
    m_currentQueryType = 0;
    processed = 'N';
    initAgentInfoStruct();
    strcpy(record().managedSystemName, "web01:JV");
  }

  // What the command does with a response: the processor of the query that
  // is outstanding.  The host clears sendSoapReq before each call.
  int respond(const char *response) {
    sendSoapReq = 'N';
    sent.push_back(request());
    switch (m_currentQueryType) {
    case GET_MANAGED_SYSTEM_INFO:
      return processGetManagedSystemInfoQuery(response, &request_, &sendSoapReq, &processed);
    case GET_MANAGED_OS_INFO:
      return processGetManagedOSInfoQuery(response, &request_, &sendSoapReq, &processed,
                                          kNoAgentMessage);
    default:
      ADD_FAILURE() << "no query outstanding: " << m_currentQueryType;
      return -1;
    }
  }

  std::vector<std::string> sent;
};

TEST_F(ChainTest, ManagedSystemThenItsOperatingSystemAgent) {
  ASSERT_EQ(setupGetManagedSystemInfoQuery(&request_, &sendSoapReq, &processed), 0);
  ASSERT_EQ(sendSoapReq, 'Y');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);

  host().parseScripts.push_back(
      {0, {{"JV", "tcp:10.0.0.7:7341<NM>web01</NM>", "Y", "06.30.02", "r"}}});
  ASSERT_EQ(respond("<managed-system-response/>"), 0);
  EXPECT_EQ(sendSoapReq, 'Y');
  EXPECT_EQ(processed, 'N');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO);
  EXPECT_EQ(request(), std::string("SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
                                   "'*&lt;NM&gt;web01&lt;/NM&gt;*'") +
                           kOsFilter);

  host().parseScripts.push_back({0, {{"web01:JV"}, {"Primary:web01:NT"}}});
  ASSERT_EQ(respond("<os-agent-response/>"), 0);
  EXPECT_EQ(sendSoapReq, 'N'); // nothing more to send
  EXPECT_EQ(processed, 'N');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO);

  // The record holds every fact the chain found.
  EXPECT_STREQ(record().managedSystemName, "web01:JV");
  EXPECT_STREQ(record().productCode, "JV");
  EXPECT_EQ(record().online, 'Y');
  EXPECT_STREQ(record().version, "06.30.02");
  EXPECT_STREQ(record().hostname, "web01");
  EXPECT_STREQ(record().nodeId, "web01:JV");

  ASSERT_EQ(host().parseCalls.size(), 2u);
  EXPECT_EQ(host().parseCalls[0].response, "<managed-system-response/>");
  EXPECT_EQ(host().parseCalls[0].columnCount, 5);
  EXPECT_EQ(host().parseCalls[1].response, "<os-agent-response/>");
  EXPECT_EQ(host().parseCalls[1].columnCount, 1);
  for (const auto &call : host().parseCalls) {
    EXPECT_EQ(call.rowCountOnEntry, 0);
    EXPECT_TRUE(call.tableNullOnEntry);
  }
  EXPECT_EQ(sent[0], "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM "
                     "Q7SRV.INODESTS WHERE NODE='web01:JV'");
  EXPECT_THAT(releases(), ElementsAre("arraySize [5] elements", "arraySize [2] elements"));
}

TEST_F(ChainTest, NoAgentOnTheHostEndsTheCommandAtTheSecondStep) {
  ASSERT_EQ(setupGetManagedSystemInfoQuery(&request_, &sendSoapReq, &processed), 0);
  host().parseScripts.push_back({0, {{"JV", "<NM>web01</NM>", "N", "06.30", "r"}}});
  ASSERT_EQ(respond("<r1/>"), 0);
  host().parseScripts.push_back({0, {}});
  EXPECT_EQ(respond("<r2/>"), 6);
  EXPECT_EQ(request(), "777E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, 'N');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO); // the state of the failed step
  EXPECT_STREQ(record().nodeId, "");                  // still empty
  EXPECT_STREQ(record().hostname, "web01");
}

TEST_F(ChainTest, NoHostNameEndsTheCommandAtTheFirstStep) {
  ASSERT_EQ(setupGetManagedSystemInfoQuery(&request_, &sendSoapReq, &processed), 0);
  host().parseScripts.push_back({0, {{"JV", "10.0.0.7", "Y", "06.30", "r"}}});
  EXPECT_EQ(respond("<r1/>"), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, 'N');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);
  EXPECT_STREQ(record().productCode, "JV"); // facts of the first row stay
}

TEST_F(ChainTest, UnknownManagedSystemEndsTheCommandAtTheFirstStep) {
  ASSERT_EQ(setupGetManagedSystemInfoQuery(&request_, &sendSoapReq, &processed), 0);
  host().parseScripts.push_back({0, {}});
  EXPECT_EQ(respond("<r1/>"), 9);
  EXPECT_EQ(request(), "005E@S@2@web01:JV@HP");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);
}

} // namespace
