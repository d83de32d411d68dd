// Agents and their managed systems: the agent found on a host, and the list
// of the systems that report through an agent.
#include <algorithm>

#include "util_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::ParseScript;
using testing_support::RecordingTrace;

namespace {

// Feeds scripted parse results to the two processors of agent responses and checks what they leave
// behind: the agent record, the request buffer, the two flags, the query state, the trace and the
// released tables. A test queues a parse script on the host, calls its fixture's process(), then
// inspects those outputs. The script must be queued first, because the rows come from it and not
// from the fixed response text below. Without a usable agent the first processor ends with status
// 9 and a message, while the second still returns 0 with a list that holds just the managed
// system.
const char kResponse[] = "<soap>agents</soap>";

// The request buffer and both flags are passed by address, so a test can compare them after
// process() with their earlier marks: '?' for a flag and kStaleRequest for the text mean that
// nothing was written.
class AgentTest : public UtilTest {
protected:
  int process() {
    return processGetAgentManagedSystemInfoQuery(kResponse, &request_, &sendSoapReq, &processed);
  }
  static std::vector<std::string> records() {
    return RecordingTrace::texts("processGetAgentManagedSystemInfoQuery");
  }
  static std::string responseRecord() { return std::string("SOAP RESPONSE = [") + kResponse + "]"; }
};

// Two rows come back and the second leaves no mark on the record or the trace. The release still
// counts the whole table: 2 rows of 3 columns make 6 elements.
TEST_F(AgentTest, FirstRowBecomesTheManagedSystem) {
  m_currentQueryType = GET_AGENT_MANAGED_SYSTEM_INFO;
  host().parseScripts.push_back({0, {{"agent1:JV", "Y", "06.30"}, {"agent2:JV", "N", "06.20"}}});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().managedSystemName, "agent1:JV");
  EXPECT_EQ(record().online, 'Y');
  EXPECT_STREQ(record().version, "06.30");
  // These are the fields allowed to differ from the snapshot, so a stray write to another field
  // fails here even when the three values are right.
  expectOnlyWritten({text(&AgentInfo::managedSystemName), onlineFlag(), text(&AgentInfo::version)});
  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].columnCount, 3);
  EXPECT_THAT(releases(), ElementsAre("arraySize [6] elements"));
  EXPECT_THAT(records(), ElementsAre(responseRecord()));
  EXPECT_EQ(exitValue("processGetAgentManagedSystemInfoQuery"), 0);
  EXPECT_EQ(request(), kStaleRequest);
  EXPECT_EQ(processed, '?');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, GET_AGENT_MANAGED_SYSTEM_INFO);
}

TEST_F(AgentTest, OverlongVersionIsCutAndFullWidthNodeKept) {
  // 64 characters is the longest node name accepted; the OverlongNode case below shows 65 being
  // refused. A version that is too long is treated more mildly: 13 characters lose the last one
  // and the status stays 0.
  const std::string node64(64, 'a');
  host().parseScripts.push_back({0, {{node64, "N", "1234567890123"}}});
  EXPECT_EQ(process(), 0);
  EXPECT_EQ(record().managedSystemName, node64);
  EXPECT_STREQ(record().version, "123456789012");
  expectOnlyWritten({text(&AgentInfo::managedSystemName), onlineFlag(), text(&AgentInfo::version)});
  // The cut is told in the processor's own trace, like the managed system's.
  EXPECT_THAT(RecordingTrace::texts("processGetAgentManagedSystemInfoQuery"),
              testing::Contains("version [1234567890123] cut to [123456789012]"));
}

// One way to end up without an agent. The records list leaves out the response record, which the
// test puts in front itself, and releases is empty where the script has no rows, since no table is
// released then.
struct NoAgentCase {
  const char *name;
  ParseScript parse;
  std::vector<std::string> records; // after the response record
  std::vector<std::string> releases;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name when a test
// fails; without it the struct would be shown as raw bytes.
void PrintTo(const NoAgentCase &c, std::ostream *os) { *os << c.name; }

class NoAgentTest : public AgentTest, public testing::WithParamInterface<NoAgentCase> {};

TEST_P(NoAgentTest, EndsWithTheNoAgentReferenceAndLeavesTheRecord) {
  strcpy(record().productCode, "jv"); // the reference carries the code as held
  // Taken after the product code is set, otherwise expectRecordUntouched() would report the test's
  // own write.
  snapshot();
  host().parseScripts.push_back(GetParam().parse);
  EXPECT_EQ(process(), 9);
  EXPECT_EQ(request(), "013E@S@2@jv@HP");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  expectRecordUntouched();
  // The trace is compared as one ordered list, so a missing, extra or swapped text fails.
  // ParseFailed, for example, expects three: the response, the parse status, then the closing
  // line.
  std::vector<std::string> expected{responseRecord()};
  expected.insert(expected.end(), GetParam().records.begin(), GetParam().records.end());
  EXPECT_EQ(records(), expected);
  EXPECT_EQ(releases(), GetParam().releases);
  EXPECT_EQ(exitValue("processGetAgentManagedSystemInfoQuery"), 9);
}

// Status and rows vary independently here: status 0 with no rows fails, and so does status 5 with
// a complete row. A table that did arrive is released on the failing path too, 1 row of 3 columns
// giving 3 elements.
INSTANTIATE_TEST_SUITE_P(
    Failures, NoAgentTest,
    testing::Values(
        NoAgentCase{"NoRows", {0, {}}, {"NO AGENT RETURNED"}, {}},
        NoAgentCase{"ParseFailed",
                    {4, {}},
                    {"parseSoapResponseIntoArray failed, retCode = [4]", "NO AGENT RETURNED"},
                    {}},
        NoAgentCase{"RowLimitStatusWithTable",
                    {5, {{"agent1", "Y", "1"}}},
                    {"parseSoapResponseIntoArray failed, retCode = [5]", "NO AGENT RETURNED"},
                    {"arraySize [3] elements"}},
        // A node name that would not fit is refused as if no agent came back.
        NoAgentCase{"OverlongNode",
                    {0, {{std::string(65, 'a'), "Y", "1"}}},
                    {"node name [" + std::string(65, 'a') + "] is longer than [64] characters",
                     "NO AGENT RETURNED"},
                    {"arraySize [3] elements"}}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

// Runs the builder and the processor over the same record and buffer. The message replaces the
// query text and takes its code from the record, which the builder left in lower case.
TEST_F(AgentTest, NoAgentReferenceKeepsTheCaseTheQueryUpperCased) {
  strcpy(record().productCode, "jv");
  setupGetAgentManagedSystemInfoQuery(&request_, &sendSoapReq);
  EXPECT_NE(request().find("PRODUCT = 'JV'"), std::string::npos);
  host().parseScripts.push_back({0, {}});
  EXPECT_EQ(process(), 9);
  EXPECT_EQ(request(), "013E@S@2@jv@HP");
  EXPECT_EQ(m_currentQueryType, GET_AGENT_MANAGED_SYSTEM_INFO); // kept
}

// In this fixture's tests process() returns 0 even after a failed parse, so the outcome has to be
// read from the list and the trace, not from the status.
class SystemsByAgentTest : public UtilTest {
protected:
  int process() {
    return processGetSystemsManagedByAgent(kResponse, &request_, &sendSoapReq, &processed);
  }
  static std::vector<std::string> records() {
    return RecordingTrace::texts("processGetSystemsManagedByAgent");
  }
  // The comparison is with the last snapshot, so a test that changes the record itself has to call
  // snapshot() before process() if it uses this check.
  void expectOnlyTheListWritten() {
    expectOnlyWritten({text(&AgentInfo::managedSystemList)});
    EXPECT_EQ(request(), kStaleRequest);
    EXPECT_EQ(processed, '?');
    EXPECT_EQ(sendSoapReq, '?');
    EXPECT_EQ(m_currentQueryType, kUntouchedState);
    EXPECT_EQ(exitValue("processGetSystemsManagedByAgent"), 0);
  }
  static std::string responseRecord() {
    return std::string("GET_SYSTEMS_MANAGED_BY_AGENT QUERY RESPONSE = [") + kResponse + "]";
  }
};

TEST_F(SystemsByAgentTest, ListsTheManagedSystemThenEveryNodeInOrder) {
  host().parseScripts.push_back({0, {{"N1"}, {"N2"}, {"N1"}}});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().managedSystemList, "msys1, N1, N2, N1"); // not sorted, not deduplicated
  expectOnlyTheListWritten();
  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].columnCount, 1);
  EXPECT_THAT(records(),
              ElementsAre(responseRecord(), "msn = [msys1]", "appending managed system [msys1]",
                          "appending managed system [N1]", "appending managed system [N2]",
                          "appending managed system [N1]",
                          "managed system list for [msys1] = [msys1, N1, N2, N1]"));
  EXPECT_THAT(releases(), ElementsAre("arraySize [3] elements"));
}

// The managed system comes from the record and not from a row, which is why the list is never
// empty here. The closing text reports the missing rows in place of the finished list.
TEST_F(SystemsByAgentTest, NoRowsLeaveJustTheManagedSystem) {
  host().parseScripts.push_back({0, {}});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().managedSystemList, "msys1");
  expectOnlyTheListWritten();
  EXPECT_THAT(records(),
              ElementsAre(responseRecord(), "msn = [msys1]", "appending managed system [msys1]",
                          "No managed systems returned for [msys1]"));
  EXPECT_THAT(releases(), IsEmpty());
}

// The order of the texts shows how the earlier list is lost: the managed system is appended before
// the parse status is reported, so the old value is already overwritten by then.
TEST_F(SystemsByAgentTest, FailedParseStillReplacesAnEarlierList) {
  host().parseScripts.push_back({4, {}});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().managedSystemList, "msys1"); // "old list" is gone
  expectOnlyTheListWritten();
  EXPECT_THAT(records(),
              ElementsAre(responseRecord(), "msn = [msys1]", "appending managed system [msys1]",
                          "parseSoapResponseIntoArray failed, retCode = [4]",
                          "No managed systems returned for [msys1]"));
}

TEST_F(SystemsByAgentTest, RecordsAreDetailRecordsOnly) {
  // Error and flow tracing stay on while detail is off. Status 4 is scripted so that the parse
  // failure text would show up if it were recorded at either of those levels.
  RecordingTrace::setLevel(RAS1_ERROR | RAS1_FLOW);
  host().parseScripts.push_back({4, {}});
  EXPECT_EQ(process(), 0);
  EXPECT_THAT(records(), IsEmpty());
}

// The status decides whether rows are listed, and the presence of a table decides whether it is
// released. Status 5 with one row therefore lists nothing from it but still releases 1 element.
TEST_F(SystemsByAgentTest, RowLimitStatusListsNothingButReleasesTheTable) {
  host().parseScripts.push_back({5, {{"N1"}}});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().managedSystemList, "msys1");
  EXPECT_THAT(releases(), ElementsAre("arraySize [1] elements"));
}

TEST_F(SystemsByAgentTest, FullListStopsBeforeTheFirstNameThatWouldNotFit) {
  // A 64-character managed system and 100 names of 64: each takes 66 with
  // its separator, so 96 fill the 6400 characters exactly.
  const std::string msn(64, 'M');
  strcpy(record().managedSystemName, msn.c_str());
  snapshot();
  ParseScript script{0, {}};
  for (int i = 0; i < 100; ++i) {
    std::string node(64, static_cast<char>('a' + i % 26));
    // The number makes each name unique. Letters alone repeat after 26 rows, so row 96 would equal
    // row 70 and the search below would stop at the wrong record. Starting at 100 keeps the number
    // three digits wide and the name at 64 characters.
    node.replace(0, 3, std::to_string(100 + i));
    script.rows.push_back({node});
  }
  host().parseScripts.push_back(script);

  EXPECT_EQ(process(), 0);
  const std::string list = record().managedSystemList;
  EXPECT_EQ(list.size(), 6400u);
  EXPECT_EQ(list.substr(0, 66), msn + ", ");
  // Rows count from 0, so the 96 names that fit are rows 0 to 95 and row 96 is the first left out.
  EXPECT_EQ(list.substr(list.size() - 64), *script.rows[95][0]); // the last one that fit
  expectOnlyTheListWritten(); // the product code right after the list is intact
  EXPECT_TRUE(RecordingTrace::hasText("managed system list for [" + msn +
                                      "] is full: [4] of [100] names left out"));
  // Each row's record comes before its name is appended: the first name left
  // out has its record, followed by the one that says the list is full; the
  // names after it have none.
  const std::vector<std::string> texts = RecordingTrace::texts("processGetSystemsManagedByAgent");
  const auto firstLeftOut = std::find(texts.begin(), texts.end(),
                                      "appending managed system [" + *script.rows[96][0] + "]");
  // The order of these two checks matters: the iterator must be known not to be the end before 1
  // is added to it, and the sum must be checked before it is read.
  ASSERT_NE(firstLeftOut, texts.end());
  ASSERT_NE(firstLeftOut + 1, texts.end());
  EXPECT_EQ(*(firstLeftOut + 1),
            "managed system list for [" + msn + "] is full: [4] of [100] names left out");
  EXPECT_FALSE(RecordingTrace::hasText("appending managed system [" + *script.rows[97][0] + "]"));
  EXPECT_THAT(releases(), ElementsAre("arraySize [100] elements"));
}

TEST_F(SystemsByAgentTest, ListTakesWholeNamesOnly) {
  // One short name would still fit after the long one that does not, but
  // the list stops at the first name left out, so that it never skips one.
  const std::string msn(64, 'M');
  strcpy(record().managedSystemName, msn.c_str());
  ParseScript script{0, {}};
  // The managed system and these 95 names take 64 + 95 * 66 = 6334 characters, which leaves 66.
  // The next name needs 202 with its separator and the last one only 3, yet both count as left
  // out: 2 of 97.
  for (int i = 0; i < 95; ++i)
    script.rows.push_back({std::string(64, 'a')});
  script.rows.push_back({std::string(200, 'b')});
  script.rows.push_back({"c"});
  host().parseScripts.push_back(script);
  EXPECT_EQ(process(), 0);
  const std::string list = record().managedSystemList;
  EXPECT_EQ(list.size(), 64u + 95 * 66);
  EXPECT_EQ(list.find('b'), std::string::npos);
  EXPECT_EQ(list.find('c'), std::string::npos);
  EXPECT_TRUE(RecordingTrace::hasText("managed system list for [" + msn +
                                      "] is full: [2] of [97] names left out"));
}

} // namespace
