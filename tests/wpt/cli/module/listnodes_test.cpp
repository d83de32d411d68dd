// The node listing command's request cycle, as the host drives it.
#include <gmock/gmock.h>

#include "plugin_fixture.h"

using testing::ElementsAre;
using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

// What the first call must build: the select, with the product filter for all three types already
// appended.
const char kNodeRequest[] =
    "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*' AND "
    "(PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";

// Calls listnodes as the host would. The processed and sendSoapReq flags live in the fixture, so a
// test can preset them and see whether a call wrote them.
class ListnodesTest : public PluginTest {
protected:
  // A count of 0 asks for the request step and 1 for the response step. listnodes gets the address
  // of this by-value parameter, so a change it makes to the count is not seen by the test.
  int call(int requestCount, int status = 0, const char *response = "<response/>") {
    return listnodes(0, nullptr, &request_, response, status, &requestCount, &processed,
                     &sendSoapReq);
  }
  // Queues one parser answer with four cells a row, in the order of the selected columns. Row 1,
  // for example, is node1, HW, 06.30.1, N; even rows are marked Y.
  void scriptRows(int rows) {
    testing_support::ParseScript script;
    for (int r = 0; r < rows; ++r) {
      const std::string n = std::to_string(r);
      script.rows.push_back({"node" + n, "HW", "06.30." + n, r % 2 ? "N" : "Y"});
    }
    host().parseScripts.push_back(script);
  }
};

// The response argument is passed here too, but the request step must not parse it.
TEST_F(ListnodesTest, AuthorisedFirstCallHandsBackTheNodeRequest) {
  ASSERT_EQ(strlen(kNodeRequest), 136u);
  // A value the plug-in would not write, so the check below proves that this step leaves the flag
  // alone.
  processed = '?';
  EXPECT_EQ(call(0), 0);
  EXPECT_EQ(request(), kNodeRequest);
  EXPECT_EQ(sendSoapReq, 'Y');
  EXPECT_EQ(processed, '?');
  EXPECT_TRUE(RecordingTrace::hasText(std::string("pSelectRequest=[") + kNodeRequest + "]"));
  EXPECT_TRUE(host().parseCalls.empty());
}

// Ends with 2 and not with the general failure 8, and leaves a message reference where the query
// would have been.
TEST_F(ListnodesTest, UnauthorisedUserGetsTheMessageAndTheRunEnds) {
  host().authorised = 0;
  sendSoapReq = '?';
  EXPECT_EQ(call(0), 2);
  EXPECT_EQ(request(), "001E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?'); // untouched
  // Nothing beyond the flow events and the final detail records.
  EXPECT_THAT(RecordingTrace::texts("listnodes"),
              ElementsAre("current request=[0]", "processed=[Y]", "sendSoapReq=[?]",
                          "pSelectRequest=[001E@S]"));
}

// The count alone does not select the step: with a query type pending, a count of 0 is taken as
// the response step, so no authorisation check is made.
TEST_F(ListnodesTest, PendingQueryStateMeansNoNewRequest) {
  m_currentQueryType = GET_NODE_HOSTNAME;
  scriptRows(1);
  EXPECT_EQ(call(0), 0);
  EXPECT_EQ(host().authorisationCalls, 0);
  EXPECT_EQ(host().parseCalls.size(), 1u); // taken as the response step
}

// The response is well formed on purpose. The status 7 must be enough to stop the run before
// anything is parsed or printed.
TEST_F(ListnodesTest, FailedExchangeEndsWithTheRequestFailure) {
  m_currentAgentInfo = static_cast<AgentInfo *>(malloc(sizeof(AgentInfo)));
  AgentInfo *record = m_currentAgentInfo;
  EXPECT_EQ(call(1, 7, "<well-formed/>"), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, 'N');
  EXPECT_TRUE(host().parseCalls.empty());
  EXPECT_TRUE(host().outputCalls.empty());
  EXPECT_EQ(m_currentAgentInfo, record); // kept
  EXPECT_TRUE(RecordingTrace::hasText("STATUS CODE RETURNED = 7"));
}

// Follows the whole response step: parse, print, release both tables, clear the request buffer,
// set the flags and drop the agent record.
TEST_F(ListnodesTest, ThreeNodesArePrintedAndEveryTableReleased) {
  m_currentAgentInfo = static_cast<AgentInfo *>(malloc(sizeof(AgentInfo)));
  scriptRows(3);
  EXPECT_EQ(call(1, 0, "<rowset/>"), 0);

  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].response, "<rowset/>");
  EXPECT_EQ(host().parseCalls[0].columnCount, 4);
  // The parser must be given a row count that starts at 0.
  EXPECT_EQ(host().parseCalls[0].rowCountOnEntry, 0);

  ASSERT_EQ(host().outputCalls.size(), 1u);
  const testing_support::OutputCall &out = host().outputCalls[0];
  // One message key for each of the four columns, passed as a table of a single row.
  EXPECT_THAT(out.keys, ElementsAre("001U", "002U", "003U", "008U"));
  EXPECT_EQ(out.columnCount, 4);
  EXPECT_EQ(out.keyRows, 1);
  EXPECT_EQ(out.headerFlag, 0);
  EXPECT_EQ(out.resourceFile, "gxcsystemsUsg.xml");
  EXPECT_EQ(out.valueFlag, 1);
  EXPECT_EQ(out.rowCount, 3);
  ASSERT_EQ(out.rows.size(), 3u);
  EXPECT_EQ(out.rows[0][0], "node0");
  EXPECT_EQ(out.rows[2][0], "node2");
  // Row 1 is odd, so scriptRows marked it N.
  EXPECT_EQ(out.rows[1][3], "N");

  // The key table with 4 cells, the node table with 12.
  EXPECT_THAT(RecordingTrace::texts("deleteValuesArray"),
              ElementsAre("arraySize [4] elements", "freed [4] elements", "array ptr freed",
                          "arraySize [12] elements", "freed [12] elements", "array ptr freed"));
  EXPECT_EQ(request(), "");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, 'N');
  EXPECT_EQ(m_currentAgentInfo, nullptr);
}

// An accepted response without rows is no failure: the result is 0, nothing is printed, and only
// the key table with its 4 cells is there to release.
TEST_F(ListnodesTest, NoRowsLeavesTheInformationalMessage) {
  host().parseScripts.push_back({0, {}});
  // Preset to Y, so that the N at the end must have been written by this call.
  sendSoapReq = 'Y';
  EXPECT_EQ(call(1), 0);
  EXPECT_TRUE(host().outputCalls.empty());
  EXPECT_THAT(RecordingTrace::texts("deleteValuesArray"),
              ElementsAre("arraySize [4] elements", "freed [4] elements", "array ptr freed"));
  EXPECT_TRUE(RecordingTrace::hasText("no nodes were returned"));
  // The user must learn that no nodes were found: the informational
  // reference survives the clearing, and nothing more is sent.
  EXPECT_EQ(request(), "002I@S@1@HP");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, 'N');
}

// The parser's own status 3 goes to the trace alone; the host gets 8 and the general failure
// message.
TEST_F(ListnodesTest, RejectedResponseIsAFailureAndNothingIsPrinted) {
  host().parseScripts.push_back({3, {}});
  EXPECT_EQ(call(1), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_TRUE(host().outputCalls.empty());
  EXPECT_TRUE(RecordingTrace::hasText("parseSoapResponseIntoArray failed, retCode = [3]"));
}

// The 42 likewise stays in the trace. The node table must be released on this path too, 2 rows of
// 4 columns giving the 8 cells.
TEST_F(ListnodesTest, OutputFailureCarriesTheServiceResult) {
  scriptRows(2);
  host().outputResult = 42;
  EXPECT_EQ(call(1), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_TRUE(RecordingTrace::hasText("outputResourceData failed, retCode = [42]"));
  EXPECT_TRUE(RecordingTrace::hasText("arraySize [8] elements")); // node table released
}

// The flag is also looked at after the request step, so a Y that was there on entry wipes the
// query just built and stops it from being sent.
TEST_F(ListnodesTest, ProcessedHandedInOnTheRequestStepClearsTheRequest) {
  processed = 'Y';
  EXPECT_EQ(call(0), 0);
  EXPECT_EQ(request(), "");
  EXPECT_EQ(sendSoapReq, 'N');
}

// A successful run writes a single record under the error class, and it comes from
// displayAgentInfo and not from listnodes.
TEST_F(ListnodesTest, ErrorBitAloneWritesOnlyFreeingMemory) {
  RecordingTrace::setLevel(RAS1_ERROR);
  scriptRows(1);
  EXPECT_EQ(call(1), 0);
  ASSERT_EQ(RecordingTrace::records().size(), 1u);
  EXPECT_EQ(RecordingTrace::records()[0].text, "freeing memory");
  EXPECT_EQ(RecordingTrace::records()[0].label, "displayAgentInfo");
}

// The refused run is used because its result 2 differs from 0, so the exit event must carry the
// real value.
TEST_F(ListnodesTest, FlowBitAloneWritesEntryAndExitWithTheResult) {
  RecordingTrace::setLevel(RAS1_FLOW);
  host().authorised = 0;
  EXPECT_EQ(call(0), 2);
  const auto records = RecordingTrace::of("listnodes");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, TraceRecord::Entry);
  EXPECT_EQ(records[1].kind, TraceRecord::ExitValue);
  EXPECT_EQ(records[1].value, 2);
  // The block's entry line is the line of its entry event.
  const RAS1_TraceBlock *block = RecordingTrace::blockOf("listnodes");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->entryLine, records[0].line);
  EXPECT_EQ(block->flags, 0x800);
  EXPECT_GT(records[1].line, records[0].line);
}

// The call came with a count of 1, but the final state shows 0, so the count is set back before
// these records are written. No pSelectRequest record follows in this run.
TEST_F(ListnodesTest, DetailBitAloneWritesTheResponseAndTheFinalState) {
  RecordingTrace::setLevel(RAS1_DETAIL);
  scriptRows(1);
  EXPECT_EQ(call(1, 0, "<r/>"), 0);
  EXPECT_THAT(RecordingTrace::texts("listnodes"),
              ElementsAre("GET_MANAGED_SYSTEMS RESPONSE = [<r/>]", "current request=[0]",
                          "processed=[Y]", "sendSoapReq=[N]"));
  for (const TraceRecord &r : RecordingTrace::records())
    EXPECT_EQ(r.kind, TraceRecord::Text);
}

// Both calls take the same refused path and so pass the same trace blocks. The first may sync
// them; the second must find the level in each block.
TEST_F(ListnodesTest, LevelIsTakenFromTheBlockCacheAfterTheFirstSync) {
  RecordingTrace::setLevel(0);
  host().authorised = 0;
  call(0);
  const int first = RecordingTrace::syncCount();
  call(0);
  EXPECT_EQ(RecordingTrace::syncCount(), first); // cached path, no new sync
  EXPECT_TRUE(RecordingTrace::records().empty());
}

// Calls displayInfo directly to show where the work is split: after a print it leaves both the
// buffer and the flag alone, so their final state in a full run is the doing of listnodes.
TEST_F(ListnodesTest, DisplayInfoLeavesTheBufferAloneAfterAPrint) {
  scriptRows(1);
  processed = 'N';
  EXPECT_EQ(displayInfo(&request_, "<r/>", &processed), 0);
  EXPECT_EQ(request(), "stale text from an earlier step");
  EXPECT_EQ(processed, 'N');
  const auto records = RecordingTrace::of("displayAgentInfo");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().kind, TraceRecord::ExitValue);
}

} // namespace
