// The agent information record: its initialisation, and every routine that
// needs it when there is none.
#include <functional>

#include "util_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

TEST_F(UtilTest, InitialisationEmptiesEveryFieldOverItsWholeWidth) {
  // The guard pattern also replaces the short texts of the fixture, so no byte of a text field is
  // zero beforehand. A routine that only put a NUL at the start of each field would fail here.
  memset(block_, kPattern, kBlockBytes); // no NUL anywhere
  snapshot();
  initAgentInfoStruct();

  const AgentInfo &r = record();
  // The width must come from sizeof on the array member itself: field is a plain pointer inside
  // the lambda, so sizeof there would give the size of a pointer. The loop goes on past the first
  // NUL, which a string comparison would not.
  const auto zero = [](const char *field, size_t width) {
    for (size_t i = 0; i < width; ++i)
      if (field[i] != '\0')
        return false;
    return true;
  };
  EXPECT_TRUE(zero(r.managedSystemName, sizeof r.managedSystemName));
  EXPECT_TRUE(zero(r.nodeId, sizeof r.nodeId));
  EXPECT_TRUE(zero(r.hostname, sizeof r.hostname));
  EXPECT_TRUE(zero(r.extraText1, sizeof r.extraText1));
  EXPECT_TRUE(zero(r.version, sizeof r.version));
  EXPECT_TRUE(zero(r.managedSystemList, sizeof r.managedSystemList));
  EXPECT_TRUE(zero(r.productCode, sizeof r.productCode));
  EXPECT_EQ(r.online, 'N');
  EXPECT_TRUE(zero(r.extraText2, sizeof r.extraText2));
  // Nothing past the record.
  for (size_t i = sizeof(AgentInfo); i < kBlockBytes; ++i)
    ASSERT_EQ(block_[i], kPattern) << "past the record +" << i - sizeof(AgentInfo);

  // Initialisation clears the record but neither resets the query state, still the fixture's 3,
  // nor replaces the record that the global points to.
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  EXPECT_EQ(m_currentAgentInfo, reinterpret_cast<AgentInfo *>(block_));
  const auto flow = RecordingTrace::of("initAgentInfoStruct");
  // An assertion that ends the test, because the next two lines index the records.
  ASSERT_EQ(flow.size(), 2u); // no detail or error records
  EXPECT_EQ(flow[0].kind, TraceRecord::Entry);
  EXPECT_EQ(flow[1].kind, TraceRecord::Exit);
}

TEST_F(UtilTest, QueryStateIsZeroAtLoadAndSetOnlyByTheBuilders) {
  // The fixture's sentinel aside, the state starts at 0 before any builder.
  m_currentQueryType = 0;
  initAgentInfoStruct();
  createDeployTableQuery(&request_, "1");
  // Building the deployment query leaves the state at 0; the setup routine called next is the one
  // that moves it.
  EXPECT_EQ(m_currentQueryType, 0);
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, "agent");
  EXPECT_EQ(m_currentQueryType, GET_SYSTEMS_MANAGED_BY_AGENT);
  // A processor other than the managed-system one keeps it.
  host().parseScripts.push_back({0, {{"N1"}}});
  processGetSystemsManagedByAgent("<r/>", &request_, &sendSoapReq, &processed);
  EXPECT_EQ(m_currentQueryType, GET_SYSTEMS_MANAGED_BY_AGENT);
}

// A routine that needs the record, called the way a command calls it.
struct NoRecordCase {
  // Used three ways: as the name under which the routine's trace records are looked up, as the
  // suffix of the test name and in failure output. It must therefore equal the routine's trace
  // label and hold only characters that GoogleTest allows in a test name.
  const char *label;
  // One signature for routines with different parameters; each lambda passes on what its routine
  // takes and ignores the rest.
  std::function<int(char **request, char *send, char *processed)> call;
  bool hasBuffer;    // refuses with "099E@S" in the buffer
  bool hasProcessed; // and 'Y' in processed
  int status;        // returned; 0 for the routines without a status
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoRecordCase. Without it a failure would show the bytes of the object instead of the label.
void PrintTo(const NoRecordCase &c, std::ostream *os) { *os << c.label; }

class NoRecordTest : public UtilTest, public testing::WithParamInterface<NoRecordCase> {};

TEST_P(NoRecordTest, RefusesWithoutTouchingAnything) {
  const NoRecordCase &c = GetParam();
  // Only the global is cleared. The block stays reachable through block_, so it can still be
  // compared at the end, and TearDown frees it because the global no longer points to it.
  m_currentAgentInfo = nullptr;
  // Answers are queued for the parser and the child process so that a routine which went on
  // without a record would have something to work with; the empty call lists below show that none
  // did.
  host().parseScripts.push_back({0, {{"a", "b", "c", "d", "e"}}});
  host().childScripts.push_back({0, "hostA"});
  RecordingTrace::setLevel(RAS1_ERROR | RAS1_FLOW);

  EXPECT_EQ(c.call(&request_, &sendSoapReq, &processed), c.status);
  // For example, setupGetNodeHostnameQuery must leave 099E@S here, while initAgentInfoStruct,
  // which is given no buffer, must leave the stale text.
  EXPECT_EQ(request(), c.hasBuffer ? "099E@S" : kStaleRequest);
  EXPECT_EQ(processed, c.hasProcessed ? 'Y' : '?');
  // Holds for the routines that receive this flag too: a refusal writes neither 'Y' nor 'N' to it.
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  EXPECT_EQ(m_currentAgentInfo, nullptr);
  EXPECT_TRUE(host().parseCalls.empty());
  EXPECT_TRUE(host().childCalls.empty());
  EXPECT_EQ(RecordingTrace::texts(c.label).size(), 1u); // its error record
  expectRecordUntouched();
}

// Lets routines without a return value share the status comparison. The 0 is made here and says
// nothing about success, so their cases carry status 0 even though they refuse.
int noStatus(const std::function<void()> &f) {
  f();
  return 0;
}

// A routine is covered only if it has a case here, so a new one that needs the record must be
// added by hand.
INSTANTIATE_TEST_SUITE_P(
    Routines, NoRecordTest,
    testing::Values(
        NoRecordCase{"initAgentInfoStruct",
                     [](char **, char *, char *) { return noStatus(initAgentInfoStruct); }, false,
                     false, 0},
        NoRecordCase{"createDeployTableQuery",
                     [](char **r, char *, char *) {
                       return noStatus([r] { createDeployTableQuery(r, "1"); });
                     },
                     true, false, 0},
        NoRecordCase{"setupGetNodeHostnameQuery",
                     [](char **r, char *s, char *p) { return setupGetNodeHostnameQuery(r, s, p); },
                     true, true, 8},
        NoRecordCase{
            "setupGetManagedSystemInfoQuery",
            [](char **r, char *s, char *p) { return setupGetManagedSystemInfoQuery(r, s, p); },
            true, true, 8},
        NoRecordCase{"setupGetAgentManagedSystemInfoQuery",
                     [](char **r, char *s, char *) {
                       return noStatus([r, s] { setupGetAgentManagedSystemInfoQuery(r, s); });
                     },
                     true, false, 0},
        NoRecordCase{"getHostnameFromHostaddrResponse",
                     [](char **, char *, char *) {
                       // This routine reports through an output pointer that the shared test body
                       // cannot see, so the case itself checks that it stays null.
                       char *hostname = nullptr;
                       const int status =
                           getHostnameFromHostaddrResponse("<NM>hostA</NM>", &hostname);
                       EXPECT_EQ(hostname, nullptr);
                       return status;
                     },
                     false, false, 8},
        NoRecordCase{"processGetNodeHostnameQuery",
                     [](char **r, char *s, char *p) {
                       // The caller's own message id is passed, yet the case expects 099E@S: the
                       // missing record decides the message, not 123E. The managed-OS case below
                       // works the same way.
                       return processGetNodeHostnameQuery("<r/>", r, s, p, "123E");
                     },
                     true, true, 8},
        NoRecordCase{"processGetManagedSystemInfoQuery",
                     [](char **r, char *s, char *p) {
                       return processGetManagedSystemInfoQuery("<r/>", r, s, p);
                     },
                     true, true, 8},
        NoRecordCase{"processGetManagedOSInfoQuery",
                     [](char **r, char *s, char *p) {
                       return processGetManagedOSInfoQuery("<r/>", r, s, p, "123E");
                     },
                     true, true, 8},
        NoRecordCase{"processGetAgentManagedSystemInfoQuery",
                     [](char **r, char *s, char *p) {
                       return processGetAgentManagedSystemInfoQuery("<r/>", r, s, p);
                     },
                     true, true, 8},
        NoRecordCase{"processGetSystemsManagedByAgent",
                     [](char **r, char *s, char *p) {
                       return processGetSystemsManagedByAgent("<r/>", r, s, p);
                     },
                     true, true, 8}),
    [](const auto &pinfo) { return std::string(pinfo.param.label); });

TEST_F(UtilTest, RoutinesWithoutTheRecordWorkWithoutOne) {
  m_currentAgentInfo = nullptr;
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, "agent1");
  EXPECT_EQ(request(), "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='agent1'");
  host().parseScripts.push_back({0, {{"Y"}}});
  // Starts at 0 so that the 1 expected below can only have been written by the routine, from the
  // scripted 'Y'.
  int online = 0;
  EXPECT_EQ(isManagedSystemOnline("<r/>", &online, 1, 0), 0);
  EXPECT_EQ(online, 1);
}

// Fixes the order of the two checks. Both conditions hold here, and status 2 with 001E@S must win
// over the 8 with 099E@S that the same routine gives an authorised user without a record.
TEST_F(UtilTest, UnauthorisedUserIsToldSoEvenWithoutARecord) {
  m_currentAgentInfo = nullptr;
  host().authorised = 0;
  EXPECT_EQ(setupGetNodeHostnameQuery(&request_, &sendSoapReq, &processed), 2);
  EXPECT_EQ(request(), "001E@S");
}

} // namespace
