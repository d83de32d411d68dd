// Managed system information: the managed-system response with its
// follow-up query, the operating-system agent response, and the online test.
#include <optional>

#include "util_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::ChildScript;
using testing_support::ParseScript;
using testing_support::RecordingTrace;
using testing_support::Row;

namespace {

// The text carries no rows or names. What the parsers return comes from the queued scripts, and
// this string only has to be passed on to them and echoed in the trace.
const char kResponse[] = "<soap>msys</soap>";
const char kOsFilter[] = " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";
// Names at the 32-character limit of the host name field and one past it.
const std::string kName32(32, 'h');
const std::string kName33(33, 'h');

// Gives the expected follow-up query for a host name that the caller has already quoted and
// escaped. The NM tags are part of the LIKE pattern, so hostA does not match an address that holds
// hostAB. They are written as entities because the query travels inside an XML request, where bare
// angle brackets would be read as markup.
std::string followUp(const std::string &quotedHost) {
  return "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;" + quotedHost +
         "&lt;/NM&gt;*'" + kOsFilter;
}

// PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED.
Row systemRow(const testing_support::Cell &product, const testing_support::Cell &hostaddr,
              const testing_support::Cell &online, const testing_support::Cell &version) {
  // The fifth cell is fixed because no test expects it in the record; it has to be there since the
  // processor asks for five columns.
  return {product, hostaddr, online, version, "reserved"};
}

class ManagedSystemInfoTest : public UtilTest {
protected:
  // Unlike the other two processors tested with a message id, this one takes none: its failures
  // end with fixed ids, 005E when the system is not found and 099E when the follow-up cannot be
  // made.
  int process() {
    return processGetManagedSystemInfoQuery(kResponse, &request_, &sendSoapReq, &processed);
  }
  // Leaves out the records of nested functions such as the host address lookup, which are logged
  // under their own names.
  std::vector<std::string> records() {
    return RecordingTrace::texts("processGetManagedSystemInfoQuery");
  }
  static std::string responseRecord() {
    return std::string("GET_MANAGED_SYSTEM_INFO QUERY RESPONSE = [") + kResponse + "]";
  }
};

// The main path, with both host name sources filled: the child value "hostA" must win over
// "fromCell" in the first row, and nothing of the second row may be used. Success here means that
// another round is needed, so the query type moves on to GET_MANAGED_OS_INFO and sendSoapReq
// becomes 'Y', while processed stays as it was.
TEST_F(ManagedSystemInfoTest, FirstRowFillsTheRecordAndBuildsTheFollowUp) {
  m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
  host().parseScripts.push_back({0,
                                 {systemRow("JV", "<NM>fromCell</NM>", "Y", "06.30.00"),
                                  systemRow("KJ", "<NM>second</NM>", "N", "01.00")}});
  host().childScripts.push_back({0, "hostA"});

  EXPECT_EQ(process(), 0);
  EXPECT_EQ(request(), followUp("hostA"));
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO);
  EXPECT_EQ(sendSoapReq, 'Y');
  EXPECT_EQ(processed, '?');

  EXPECT_STREQ(record().productCode, "JV");
  EXPECT_EQ(record().online, 'Y');
  EXPECT_STREQ(record().version, "06.30.00");
  EXPECT_STREQ(record().hostname, "hostA");
  // Names the four fields that may differ from the record's starting state, so a stray write to
  // any other field fails the test.
  expectOnlyWritten({text(&AgentInfo::productCode), onlineFlag(), text(&AgentInfo::version),
                     text(&AgentInfo::hostname)});

  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].columnCount, 5);
  ASSERT_EQ(host().childCalls.size(), 1u);
  EXPECT_EQ(host().childCalls[0].parent, "HOSTADDR");
  EXPECT_EQ(host().childCalls[0].child, "NM");
  // A name is recognised by the pointer no longer being null, so it must start as null or an old
  // value could pass for a host name.
  EXPECT_TRUE(host().childCalls[0].valueNullOnEntry);
  EXPECT_THAT(records(),
              ElementsAre(responseRecord(), "GET_MANAGED_OS_INFO QUERY = [" + request() + "]"));
  EXPECT_THAT(releases(), ElementsAre("arraySize [10] elements")); // two rows of five
  EXPECT_EQ(exitValue("processGetManagedSystemInfoQuery"), 0);
}

TEST_F(ManagedSystemInfoTest, HostNameFallsBackToTheFirstRowsHostAddress) {
  host().parseScripts.push_back({0, {systemRow("JV", "ip<NM>fromCell</NM>", "N", "1")}});
  // This differs from the node host-name processor, where a child-value status other than 0 ends
  // the lookup with 9. Here it only means that the first row's address cell is tried next.
  host().childScripts.push_back({4, std::nullopt}); // its status is not consulted
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().hostname, "fromCell");
  EXPECT_EQ(request(), followUp("fromCell"));
  EXPECT_TRUE(RecordingTrace::hasText("Hostname = [fromCell]"));
}

// The record keeps the plain name, and only the query gets the changed form. The single quote is
// doubled for the SQL literal, and the ampersand and angle brackets become XML entities. Each
// character may be escaped only once: replacing ampersands after the brackets would turn the
// entity for a bracket into "&amp;lt;".
TEST_F(ManagedSystemInfoTest, HostNameIsQuotedAndEscapedInTheFollowUp) {
  host().parseScripts.push_back({0, {systemRow("JV", "", "Y", "1")}});
  host().childScripts.push_back({0, "o'neil&<co>"});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().hostname, "o'neil&<co>");
  EXPECT_EQ(request(), followUp("o''neil&amp;&lt;co&gt;"));
}

TEST_F(ManagedSystemInfoTest, FullWidthHostNameGivesTheLongestFollowUp) {
  host().parseScripts.push_back({0, {systemRow("JV", "", "Y", "1")}});
  host().childScripts.push_back({0, kName32});
  EXPECT_EQ(process(), 0);
  // The text before the name takes 64 characters, the name 32, the closing part of the pattern 13
  // and the product filter 57, which makes 166. The name has no character to escape, so it adds
  // exactly its own length.
  EXPECT_EQ(request().size(), 166u);
  EXPECT_STREQ(record().hostname, kName32.c_str());
}

// The flag is the first character of the cell, and in an empty cell that is the terminator. The
// processor accepts this and still builds the follow-up.
TEST_F(ManagedSystemInfoTest, EmptyOnlineColumnStoresNul) {
  host().parseScripts.push_back({0, {systemRow("JV", "", "", "1")}});
  host().childScripts.push_back({0, "hostA"});
  EXPECT_EQ(process(), 0);
  EXPECT_EQ(record().online, '\0');
}

TEST_F(ManagedSystemInfoTest, OverlongVersionIsCutToTheField) {
  host().parseScripts.push_back({0, {systemRow("JV", "", "Y", "06.30.00.0001-beta")}});
  host().childScripts.push_back({0, "hostA"});
  EXPECT_EQ(process(), 0);
  EXPECT_STREQ(record().version, "06.30.00.000");
  expectOnlyWritten({text(&AgentInfo::productCode), onlineFlag(), text(&AgentInfo::version),
                     text(&AgentInfo::hostname)});
  EXPECT_TRUE(RecordingTrace::hasText("version [06.30.00.0001-beta] cut to [06.30.00.000]"));
}

// The rows of the failure table that end with the not-found reference.
struct NotFoundCase {
  const char *name;
  ParseScript parse;
  // Does not include the response record, which the test puts in front for every case.
  std::vector<std::string> records; // after the response record
  std::vector<std::string> releases;
};
void PrintTo(const NotFoundCase &c, std::ostream *os) { *os << c.name; }

class ManagedSystemNotFoundTest : public ManagedSystemInfoTest,
                                  public testing::WithParamInterface<NotFoundCase> {};

// These failures come before anything is stored: the record has to stay untouched and the
// child-value parse must not have been called. The query type also stays as it was, since no
// follow-up was built.
TEST_P(ManagedSystemNotFoundTest, EndsWithTheNotFoundReference) {
  m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
  host().parseScripts.push_back(GetParam().parse);
  EXPECT_EQ(process(), 9);
  EXPECT_EQ(request(), "005E@S@2@msys1@HP");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO); // kept
  expectRecordUntouched();
  std::vector<std::string> expected{responseRecord()};
  expected.insert(expected.end(), GetParam().records.begin(), GetParam().records.end());
  EXPECT_EQ(records(), expected);
  EXPECT_EQ(releases(), GetParam().releases);
  EXPECT_TRUE(host().childCalls.empty());
}

// Status 5 comes with a complete row that could have been used, yet it is treated like any other
// parser failure. The overlong product code fails although the parse succeeded, so its length has
// to be checked before the first field of the record is written. In both cases the table was
// already handed over and must be released on the way out.
INSTANTIATE_TEST_SUITE_P(
    Failures, ManagedSystemNotFoundTest,
    testing::Values(
        NotFoundCase{
            "ParseFailed", {4, {}}, {"parseSoapResponseIntoArray failed, retCode = [4]"}, {}},
        NotFoundCase{"NoRows", {0, {}}, {"parseSoapResponseIntoArray returned 0 rows"}, {}},
        // The row limit status is a failure here; its table is still released.
        NotFoundCase{"RowLimitStatusWithTable",
                     {5, {systemRow("JV", "<NM>h</NM>", "Y", "1")}},
                     {"parseSoapResponseIntoArray failed, retCode = [5]"},
                     {"arraySize [5] elements"}},
        // A product code that would not fit is refused as if not found.
        NotFoundCase{"OverlongProductCode",
                     {0, {systemRow(std::string(33, 'P'), "<NM>h</NM>", "Y", "1")}},
                     {"product code [" + std::string(33, 'P') + "] is longer than [32] characters"},
                     {"arraySize [5] elements"}}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

// The row of the failure table where the first row gives no host name.
struct NoHostCase {
  const char *name;
  const char *childValue; // null: none
  // Second source of the name, read when the child value gives none. It can be a null cell, which
  // must count as an address without a name.
  testing_support::Cell hostaddr;
  std::vector<std::string> records;
};
void PrintTo(const NoHostCase &c, std::ostream *os) { *os << c.name; }

class ManagedSystemNoHostTest : public ManagedSystemInfoTest,
                                public testing::WithParamInterface<NoHostCase> {};

// Product code, online flag and version are stored before the host name is looked for, so they
// remain in the record when the lookup fails. That is the difference from the not-found failures,
// which change nothing. Without a host name there is no follow-up to send, so the command ends
// with status 8 and the query type is not advanced.
TEST_P(ManagedSystemNoHostTest, EndsWithTheRequestFailureAndKeepsTheFirstFacts) {
  m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
  host().parseScripts.push_back({0, {systemRow("JV", GetParam().hostaddr, "Y", "06.30")}});
  // With no value in the case nothing is queued, and the processor has to turn to the address
  // cell.
  if (GetParam().childValue != nullptr)
    host().childScripts.push_back({0, std::string(GetParam().childValue)});
  EXPECT_EQ(process(), 8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);
  EXPECT_STREQ(record().productCode, "JV");
  EXPECT_EQ(record().online, 'Y');
  EXPECT_STREQ(record().version, "06.30");
  EXPECT_STREQ(record().hostname, "host1"); // kept
  expectOnlyWritten({text(&AgentInfo::productCode), onlineFlag(), text(&AgentInfo::version)});
  std::vector<std::string> expected{responseRecord()};
  expected.insert(expected.end(), GetParam().records.begin(), GetParam().records.end());
  EXPECT_EQ(records(), expected);
  EXPECT_THAT(releases(), ElementsAre("arraySize [5] elements"));
}

// In the overlong case both sources hold the 33-character name, but only one refusal is listed. It
// belongs to the child value; the one for the address cell is logged by
// getHostnameFromHostaddrResponse and is filtered out here.
INSTANTIATE_TEST_SUITE_P(
    Failures, ManagedSystemNoHostTest,
    testing::Values(NoHostCase{"NoNmElement", nullptr, "10.0.0.1", {"hostname returned NULL"}},
                    NoHostCase{
                        "NullHostaddrCell", nullptr, std::nullopt, {"hostname returned NULL"}},
                    // A host name that would not fit counts as none, from either source.
                    NoHostCase{"OverlongHostName",
                               kName33.c_str(),
                               "<NM>" + kName33 + "</NM>",
                               {"host name [" + kName33 + "] is longer than [32] characters",
                                "hostname returned NULL"}}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

// processGetManagedOSInfoQuery.
struct OsInfoCase {
  const char *name;
  ParseScript parse;
  // Not always 0 when a node was found: a parser status of 5 with a row is passed on to the
  // caller.
  int status;
  std::optional<std::string> nodeId; // stored; nullopt: none
  // The stale text when a node was stored, otherwise the failure reference that replaced it.
  std::string request;               // afterwards
  std::vector<std::string> records;  // after the response record
  std::vector<std::string> releases;
};
void PrintTo(const OsInfoCase &c, std::ostream *os) { *os << c.name; }

class ManagedOsInfoTest : public UtilTest, public testing::WithParamInterface<OsInfoCase> {};

// The last step of the managed-system lookup: the first cell of a one-column rowset becomes the
// record's node id. The query type stays at GET_MANAGED_OS_INFO in every case, and no further
// request is asked for.
TEST_P(ManagedOsInfoTest, EndsAsTheFailureTableSays) {
  const OsInfoCase &c = GetParam();
  m_currentQueryType = GET_MANAGED_OS_INFO;
  host().parseScripts.push_back(c.parse);
  EXPECT_EQ(processGetManagedOSInfoQuery(kResponse, &request_, &sendSoapReq, &processed, "321E"),
            c.status);
  EXPECT_EQ(exitValue("processGetManagedOSInfoQuery"), c.status);
  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].columnCount, 1);
  EXPECT_EQ(request(), c.request);
  // Only a failure marks the command as processed; after a success the caller still has work to do
  // with the node id.
  EXPECT_EQ(processed, c.nodeId ? '?' : 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO);
  if (c.nodeId) {
    EXPECT_EQ(record().nodeId, *c.nodeId);
    expectOnlyWritten({text(&AgentInfo::nodeId)});
  } else {
    expectRecordUntouched();
  }
  std::vector<std::string> expected{std::string("SOAP RESPONSE = [") + kResponse + "]"};
  expected.insert(expected.end(), c.records.begin(), c.records.end());
  EXPECT_EQ(RecordingTrace::texts("processGetManagedOSInfoQuery"), expected);
  EXPECT_EQ(releases(), c.releases);
}

// The node id field takes 64 characters, twice the width of the host name field, so it needs
// boundary values of its own.
const std::string kNode64(64, 'n');
const std::string kNode65(65, 'n');

// The row count decides before the status when the parser reports 5: with a row the node is stored
// and 5 is returned, without one the answer is 6, the same as for an empty result with status 0.
// Status 4 is a failure of the request itself, so it ends with 099E and 8 and does not use the
// caller's id. A 65-character node is refused with 6 and the caller's "321E@S", and its table is
// still released.
INSTANTIATE_TEST_SUITE_P(
    Responses, ManagedOsInfoTest,
    testing::Values(OsInfoCase{"Found",
                               {0, {{"agentHost:JV"}, {"other"}}},
                               0,
                               "agentHost:JV",
                               UtilTest::kStaleRequest,
                               {},
                               {"arraySize [2] elements"}},
                    OsInfoCase{"FoundWithRowLimitStatus",
                               {5, {{"agentHost:JV"}}},
                               5,
                               "agentHost:JV",
                               UtilTest::kStaleRequest,
                               {},
                               {"arraySize [1] elements"}},
                    OsInfoCase{"FullWidthNode",
                               {0, {{kNode64}}},
                               0,
                               kNode64,
                               UtilTest::kStaleRequest,
                               {},
                               {"arraySize [1] elements"}},
                    // Failures.
                    OsInfoCase{
                        "NoRows", {0, {}}, 6, std::nullopt, "321E@S", {"NO OS AGENT RETURNED"}, {}},
                    OsInfoCase{"NoRowsWithRowLimitStatus",
                               {5, {}},
                               6,
                               std::nullopt,
                               "321E@S",
                               {"NO OS AGENT RETURNED"},
                               {}},
                    OsInfoCase{"ParseFailed",
                               {4, {}},
                               8,
                               std::nullopt,
                               "099E@S",
                               {"parseSoapResponseIntoArray failed, retCode = [4]"},
                               {}},
                    // A node name that would not fit is refused as if no agent came back.
                    OsInfoCase{"OverlongNode",
                               {0, {{kNode65}}},
                               6,
                               std::nullopt,
                               "321E@S",
                               {"node name [" + kNode65 + "] is longer than [64] characters",
                                "NO OS AGENT RETURNED"},
                               {"arraySize [1] elements"}}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

// isManagedSystemOnline.
struct OnlineCase {
  const char *name;
  testing_support::Cell cell;
  // Doubles as a boolean in the test, where it picks the opposite value for the second row.
  int online;
};
void PrintTo(const OnlineCase &c, std::ostream *os) { *os << c.name; }

class OnlineTest : public UtilTest, public testing::WithParamInterface<OnlineCase> {};

// The answer comes back through the pointer and the return value is only the status, so an offline
// system still returns 0. The column index counts from zero: 2 is the last of three columns. This
// function only reads the response and must leave the request buffer, the flags and the record
// alone.
TEST_P(OnlineTest, LooksAtTheFirstCharacterOfTheFirstRowsCell) {
  // Three columns, the online one last; the second row says the opposite.
  host().parseScripts.push_back(
      {0, {{"node", "x", GetParam().cell}, {"node2", "x", GetParam().online ? "N" : "Y"}}});
  // Neither of the two answers, so a function that forgot to write the result would be noticed.
  int online = -1;
  EXPECT_EQ(isManagedSystemOnline(kResponse, &online, 3, 2), 0);
  EXPECT_EQ(online, GetParam().online);
  ASSERT_EQ(host().parseCalls.size(), 1u);
  EXPECT_EQ(host().parseCalls[0].columnCount, 3);
  // The size counts cells and not rows: two rows of three columns.
  EXPECT_THAT(releases(), ElementsAre("arraySize [6] elements"));
  EXPECT_THAT(RecordingTrace::texts("isManagedSystemOnline"),
              ElementsAre(std::string("SOAP RESPONSE = [") + kResponse + "]"));
  EXPECT_EQ(exitValue("isManagedSystemOnline"), 0);
  EXPECT_EQ(request(), kStaleRequest);
  EXPECT_EQ(processed, '?');
  expectRecordUntouched();
}

// Only a capital 'Y' in the first position counts as online, whatever follows it. "Yx" therefore
// gives 1, while "y" and " Y" give 0, since the cell is neither folded to upper case nor trimmed.
// A null cell must be caught before its first character is read.
INSTANTIATE_TEST_SUITE_P(Cells, OnlineTest,
                         testing::Values(OnlineCase{"Y", "Y", 1}, OnlineCase{"YES", "YES", 1},
                                         OnlineCase{"Yx", "Yx", 1}, OnlineCase{"LowerY", "y", 0},
                                         OnlineCase{"N", "N", 0}, OnlineCase{"Empty", "", 0},
                                         OnlineCase{"NullCell", std::nullopt, 0},
                                         OnlineCase{"LeadingBlank", " Y", 0}),
                         [](const auto &pinfo) { return std::string(pinfo.param.name); });

struct OnlineFailureCase {
  const char *name;
  ParseScript parse;
  // Passed on unchecked, so a case can hold a column count or an index that the function has to
  // reject itself.
  int columnCount, onlineColumn;
  std::string error;
  // False when the column count is refused before the parser is called, in which case there is no
  // table to release either.
  bool parsed;
  std::vector<std::string> releases;
};
void PrintTo(const OnlineFailureCase &c, std::ostream *os) { *os << c.name; }

class OnlineFailureTest : public UtilTest, public testing::WithParamInterface<OnlineFailureCase> {};

// Every failure has to report offline as well as status 8, so a caller that looks only at the
// answer does not take the system for online.
TEST_P(OnlineFailureTest, AnswersEightWithOfflineAndReadsNoCell) {
  const OnlineFailureCase &c = GetParam();
  // Queued even for cases that stop before the parse; the script then simply stays unused.
  host().parseScripts.push_back(c.parse);
  // Starts as online, so the 0 checked below can only come from the function writing it.
  int online = 1;
  EXPECT_EQ(isManagedSystemOnline(kResponse, &online, c.columnCount, c.onlineColumn), 8);
  EXPECT_EQ(online, 0);
  EXPECT_EQ(host().parseCalls.size(), c.parsed ? 1u : 0u);
  EXPECT_THAT(RecordingTrace::texts("isManagedSystemOnline"),
              ElementsAre(std::string("SOAP RESPONSE = [") + kResponse + "]", c.error));
  EXPECT_EQ(releases(), c.releases);
  EXPECT_EQ(exitValue("isManagedSystemOnline"), 8);
  EXPECT_EQ(request(), kStaleRequest);
  EXPECT_EQ(processed, '?');
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  expectRecordUntouched();
}

// Every cell says 'Y', so any cell read would answer 1.
const ParseScript kOnlineRow{0, {{"Y", "Y", "Y"}}};

// The two arguments are checked at different moments. A column count of 0 or less is refused
// before the parse, so no table exists. An index outside the row is refused after it, so the table
// of three cells has to be released. With three columns the valid indexes are 0 to 2, which makes
// 3 the first one too high and -1 the first one too low. A parser status of 5 is a failure here,
// although the row that came with it says 'Y'.
INSTANTIATE_TEST_SUITE_P(
    Failures, OnlineFailureTest,
    testing::Values(
        OnlineFailureCase{"NoRows", {0, {}}, 3, 2, "NO SYSTEMS RETURNED", true, {}},
        OnlineFailureCase{"ParseFailed",
                          {4, {}},
                          3,
                          2,
                          "parseSoapResponseIntoArray failed, retCode = [4]",
                          true,
                          {}},
        OnlineFailureCase{"RowLimitStatusWithTable",
                          {5, {{"Y", "Y", "Y"}}},
                          3,
                          2,
                          "parseSoapResponseIntoArray failed, retCode = [5]",
                          true,
                          {"arraySize [3] elements"}},
        // The caller's errors: no cell is read, a table handed over is released.
        OnlineFailureCase{"OnlineColumnPastTheRow",
                          kOnlineRow,
                          3,
                          3,
                          "online column [3] is outside the [3] columns",
                          true,
                          {"arraySize [3] elements"}},
        OnlineFailureCase{"NegativeOnlineColumn",
                          kOnlineRow,
                          3,
                          -1,
                          "online column [-1] is outside the [3] columns",
                          true,
                          {"arraySize [3] elements"}},
        OnlineFailureCase{
            "NoColumns", kOnlineRow, 0, 0, "column count [0] leaves no online column", false, {}},
        OnlineFailureCase{"NegativeColumnCount",
                          kOnlineRow,
                          -2,
                          0,
                          "column count [-2] leaves no online column",
                          false,
                          {}}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

} // namespace
