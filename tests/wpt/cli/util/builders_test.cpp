// The query builders: their texts, the query state and flags they set, and
// the texts they refuse to send.
#include <functional>

#include "util_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::RecordingTrace;
using testing_support::TraceRecord;

namespace {

// Calls the five query builders through one common signature and checks the text each puts in the
// request buffer, together with the query state, the send flag, the trace and the agent record.
// Values come from the record or from an argument and are escaped on the way into the quoted text:
// a quote is doubled, and &, < and > become entities. A refusal puts a short message in the buffer
// instead and leaves state and send flag alone, so the tests check these together. The buffer and
// the state are shared between calls, so a test that calls several builders checks after each one
// or resets the marks.
const char kOsFilter[] = " AND (PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV')";
const char kDeploySelect[] =
    "SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY WHERE ";

// The defaults let a case name just what it changes: {} keeps all four, and {"msys1", ""} empties
// the node while host and product stay. Initialisers go by position, so the third value is the
// host name and the product code comes fourth.
struct Fields {
  const char *managedSystemName = "msys1";
  const char *nodeId = "node1";
  const char *hostname = "host1";
  const char *productCode = "hw";
};

// A builder called the way a command calls it; the status for the two that
// return one, 0 for the others.
using Build = std::function<int(char **request, char *sendSoapReq, char *processed)>;

// The returned function keeps the pointer and not a copy of the text, so the argument must outlive
// it; the string literals in the table do. The builder returns no status, and 0 stands in so that
// one check serves all builders.
Build deployStatus(const char *commandValue) {
  return [=](char **request, char *, char *) {
    createDeployTableQuery(request, commandValue);
    return 0;
  };
}
// This and the function objects below are copied into the case table while static objects are
// initialised, which happens in order of definition, so they have to stay above the table.
const Build nodeHostname = [](char **request, char *send, char *processed) {
  return setupGetNodeHostnameQuery(request, send, processed);
};
const Build managedSystemInfo = [](char **request, char *send, char *processed) {
  return setupGetManagedSystemInfoQuery(request, send, processed);
};
const Build agentsOnHost = [](char **request, char *send, char *) {
  setupGetAgentManagedSystemInfoQuery(request, send);
  return 0;
};
// The agent node arrives as an argument and not through the record, so the Fields of such a case
// have no effect on the text.
Build systemsByAgent(const char *agentNode) {
  return [=](char **request, char *send, char *) {
    setupGetSystemsManagedByAgent(request, send, agentNode);
    return 0;
  };
}

struct BuilderCase {
  const char *name;
  const char *label;
  Fields fields;
  Build build;
  std::string text;
  // For the deployment query this is kUntouchedState, because that builder sets neither the state
  // nor the send flag.
  int state;             // m_currentQueryType afterwards
  char sendSoapReq;      // afterwards ('?' untouched)
  const char *queryName; // of the detail record with the text, or null
};
void PrintTo(const BuilderCase &c, std::ostream *os) { *os << c.name; }

class BuilderTextTest : public UtilTest, public testing::WithParamInterface<BuilderCase> {};

// One body serves all five builders: it fills the record from the case, calls the builder, and
// compares every output with the case. The processed flag must stay '?' throughout, since these
// are all runs without a refusal.
TEST_P(BuilderTextTest, WritesTheTextAndRecordsTheQuery) {
  const BuilderCase &c = GetParam();
  strcpy(record().managedSystemName, c.fields.managedSystemName);
  strcpy(record().nodeId, c.fields.nodeId);
  strcpy(record().hostname, c.fields.hostname);
  strcpy(record().productCode, c.fields.productCode);
  // Has to follow the four copies above, so that only changes made by the builder count as writes
  // to the record.
  snapshot();

  EXPECT_EQ(c.build(&request_, &sendSoapReq, &processed), 0);
  EXPECT_EQ(request(), c.text);
  EXPECT_EQ(m_currentQueryType, c.state);
  EXPECT_EQ(sendSoapReq, c.sendSoapReq);
  EXPECT_EQ(processed, '?');
  expectRecordUntouched(); // the product code keeps its case, too

  std::vector<std::string> details;
  // A null queryName means that the builder must record no text at all, so the expected list stays
  // empty and an unexpected record fails the comparison.
  if (c.queryName != nullptr)
    details.push_back(std::string(c.queryName) + " QUERY = [" + c.text + "]");
  EXPECT_EQ(RecordingTrace::texts(c.label), details);
  // Two builders return a status and are expected to trace their exit with its value; the others
  // trace a plain exit. A new builder that returns a status has to be added here.
  const bool returnsStatus = std::string(c.label) == "setupGetNodeHostnameQuery" ||
                             std::string(c.label) == "setupGetManagedSystemInfoQuery";
  EXPECT_TRUE(hasFlow(c.label, returnsStatus ? TraceRecord::ExitValue : TraceRecord::Exit));
  // Ties the helper's trace to the text in both directions: the helper must have run where the
  // filter appears, and must not have run where it does not.
  EXPECT_TRUE(RecordingTrace::of("appendProductTypesQuery").empty() ==
              (c.text.find(kOsFilter) == std::string::npos));
}

// Expected texts are written out in full, so a changed space or quote in a builder fails here.
// Where special characters occur, the expected text is the escaped form: it's becomes it''s, and
// a&b becomes a&amp;b.
const BuilderCase kBuilderCases[] = {
    // Deployment status: no flags, no query state, the product code as held.
    {"DeployStatus",
     "createDeployTableQuery",
     {},
     deployStatus("5"),
     std::string(kDeploySelect) +
         "TARGETMSN = 'msys1' AND NODEID = 'node1' AND PRODUCT = 'hw' AND COMMAND = 5",
     UtilTest::kUntouchedState,
     '?',
     nullptr},
    {"DeployStatusNegativeCommand",
     "createDeployTableQuery",
     {},
     deployStatus("-12"),
     std::string(kDeploySelect) +
         "TARGETMSN = 'msys1' AND NODEID = 'node1' AND PRODUCT = 'hw' AND COMMAND = -12",
     UtilTest::kUntouchedState,
     '?',
     nullptr},
    {"DeployStatusQuotedAndEscapedValues",
     "createDeployTableQuery",
     {"it's", "a&b", "hw", "<p>"},
     deployStatus("0"),
     std::string(kDeploySelect) + "TARGETMSN = 'it''s' AND NODEID = 'a&amp;b' AND PRODUCT = "
                                  "'&lt;p&gt;' AND COMMAND = 0",
     UtilTest::kUntouchedState,
     '?',
     nullptr},

    // Node host address, narrowed to the operating-system agents.
    {"NodeHostname",
     "setupGetNodeHostnameQuery",
     {},
     nodeHostname,
     std::string("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='node1'") + kOsFilter,
     GET_NODE_HOSTNAME,
     'Y',
     "GET_NODE_HOSTNAME"},
    {"NodeHostnameEmptyNode",
     "setupGetNodeHostnameQuery",
     {"msys1", ""},
     nodeHostname,
     std::string("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE=''") + kOsFilter,
     GET_NODE_HOSTNAME,
     'Y',
     "GET_NODE_HOSTNAME"},
    {"NodeHostnameQuotedNode",
     "setupGetNodeHostnameQuery",
     {"msys1", "n'1 OR '1'='1"},
     nodeHostname,
     std::string("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='n''1 OR ''1''=''1'") + kOsFilter,
     GET_NODE_HOSTNAME,
     'Y',
     "GET_NODE_HOSTNAME"},

    // Managed-system facts: no filter, no detail record.
    {"ManagedSystemInfo",
     "setupGetManagedSystemInfoQuery",
     {},
     managedSystemInfo,
     "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
     "NODE='msys1'",
     GET_MANAGED_SYSTEM_INFO,
     'Y',
     nullptr},
    {"ManagedSystemInfoQuotedName",
     "setupGetManagedSystemInfoQuery",
     {"O'Brien's"},
     managedSystemInfo,
     "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE "
     "NODE='O''Brien''s'",
     GET_MANAGED_SYSTEM_INFO,
     'Y',
     nullptr},

    // Agents on a host: the product code upper-cased in the text only; the
    // NM entities stay as written, the host name's specials are escaped.
    {"AgentsOnHost",
     "setupGetAgentManagedSystemInfoQuery",
     {},
     agentsOnHost,
     "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
     "'*&lt;NM&gt;host1&lt;/NM&gt;*' AND PRODUCT = 'HW'",
     GET_AGENT_MANAGED_SYSTEM_INFO,
     'Y',
     "GET_AGENT_MANAGED_SYSTEM_INFO"},
    {"AgentsOnHostEscaped",
     "setupGetAgentManagedSystemInfoQuery",
     {"msys1", "node1", "o'h&<x>", "kj'y<z"},
     agentsOnHost,
     "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
     "'*&lt;NM&gt;o''h&amp;&lt;x&gt;&lt;/NM&gt;*' AND PRODUCT = 'KJ''Y&lt;Z'",
     GET_AGENT_MANAGED_SYSTEM_INFO,
     'Y',
     "GET_AGENT_MANAGED_SYSTEM_INFO"},

    // Systems that report through an agent: no record needed.
    {"SystemsByAgent",
     "setupGetSystemsManagedByAgent",
     {},
     systemsByAgent("agent1"),
     "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='agent1'",
     GET_SYSTEMS_MANAGED_BY_AGENT,
     'Y',
     nullptr},
    {"SystemsByAgentEmptyNode",
     "setupGetSystemsManagedByAgent",
     {},
     systemsByAgent(""),
     "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE=''",
     GET_SYSTEMS_MANAGED_BY_AGENT,
     'Y',
     nullptr},
    {"SystemsByAgentQuotedNode",
     "setupGetSystemsManagedByAgent",
     {},
     systemsByAgent("a'); --&"),
     "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='a''); --&amp;'",
     GET_SYSTEMS_MANAGED_BY_AGENT,
     'Y',
     nullptr},
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Builders, BuilderTextTest, testing::ValuesIn(kBuilderCases),
                         [](const auto &pinfo) { return std::string(pinfo.param.name); });

// Fills the fields to 64 or 32 characters with letters that need no escaping, so each length is
// the fixed text plus the plain widths. A change to the wording of a query or to a field width
// shows up as a different sum.
TEST_F(UtilTest, TextsAtFullFieldWidthsHaveTheirDocumentedLengths) {
  memset(record().managedSystemName, 'm', 64);
  record().managedSystemName[64] = '\0';
  memset(record().nodeId, 'n', 64);
  record().nodeId[64] = '\0';
  memset(record().hostname, 'h', 32);
  record().hostname[32] = '\0';
  memset(record().productCode, 'p', 32);
  record().productCode[32] = '\0';

  createDeployTableQuery(&request_, "123");
  // The fixed text is 131 characters and the values add 64 + 64 + 32 = 160, which gives 291; the
  // last 3 are the command value 123.
  EXPECT_EQ(request().size(), 291u + 3);
  EXPECT_EQ(setupGetNodeHostnameQuery(&request_, &sendSoapReq, &processed), 0);
  // 49 characters around the node, 64 for the node itself and 57 for the operating-system filter.
  EXPECT_EQ(request().size(), 170u);
  EXPECT_EQ(setupGetManagedSystemInfoQuery(&request_, &sendSoapReq, &processed), 0);
  EXPECT_EQ(request().size(), 151u);
  setupGetAgentManagedSystemInfoQuery(&request_, &sendSoapReq);
  // The fixed text of 113 already counts the escaped NM tags; host name and product code add 32
  // each. Upper-casing the code does not change its length.
  EXPECT_EQ(request().size(), 177u);
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, "agent");
  EXPECT_EQ(request().size(), 49u + 5);
}

TEST_F(UtilTest, EveryQuotedCharacterEscapedAtFullWidthStillFits) {
  // The worst case the buffer's capacity was chosen for: every character of
  // every quoted value an ampersand.
  memset(record().managedSystemName, '&', 64);
  record().managedSystemName[64] = '\0';
  memset(record().nodeId, '&', 64);
  record().nodeId[64] = '\0';
  memset(record().productCode, '&', 32);
  record().productCode[32] = '\0';
  createDeployTableQuery(&request_, "-123456789012345678");
  // Each ampersand becomes five characters, so the 160 in the record grow to 800. With 131 fixed
  // characters and 19 for the signed command value the text is 950 long, below the 1023 that the
  // buffer can hold.
  EXPECT_EQ(request().size(), 131u + 5 * 160 + 19);
  // The command clause is 15 characters plus the 19 of the value, so finding it 34 from the end
  // shows that the tail was not cut off.
  EXPECT_EQ(request().rfind(" AND COMMAND = -123456789012345678"), request().size() - 34);
}

// The two builders that ask for authorisation.
struct AuthorisedBuilder {
  const char *label;
  Build build;
  // Differs between the two: the node host builder records whatever is in the buffer as its query,
  // even the refusal message, while the managed-system builder records nothing.
  std::vector<std::string> details;
};
void PrintTo(const AuthorisedBuilder &c, std::ostream *os) { *os << c.label; }

class RefusedAuthorisationTest : public UtilTest,
                                 public testing::WithParamInterface<AuthorisedBuilder> {};

// A refusal is told by status 2 and by processed set to 'Y'. The send flag stays '?', so the
// message in the buffer is not marked as a request to send.
TEST_P(RefusedAuthorisationTest, LeavesTheMessageAndTouchesNeitherStateNorSendFlag) {
  host().authorised = 0;
  EXPECT_EQ(GetParam().build(&request_, &sendSoapReq, &processed), 2);
  EXPECT_EQ(host().authorisationCalls, 1);
  EXPECT_EQ(request(), "001E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  expectRecordUntouched();
  EXPECT_EQ(RecordingTrace::texts(GetParam().label), GetParam().details);
  EXPECT_EQ(exitValue(GetParam().label), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Builders, RefusedAuthorisationTest,
    testing::Values(AuthorisedBuilder{"setupGetNodeHostnameQuery",
                                      nodeHostname,
                                      {"GET_NODE_HOSTNAME QUERY = [001E@S]"}},
                    AuthorisedBuilder{"setupGetManagedSystemInfoQuery", managedSystemInfo, {}}),
    [](const auto &pinfo) { return std::string(pinfo.param.label); });

TEST_F(UtilTest, OnlyTheAuthorisedBuildersAskForAuthorisation) {
  // With authorisation denied, a builder that did ask would be refused, so the final state also
  // shows that the last one ran through.
  host().authorised = 0;
  createDeployTableQuery(&request_, "1");
  setupGetAgentManagedSystemInfoQuery(&request_, &sendSoapReq);
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, "a");
  EXPECT_EQ(host().authorisationCalls, 0);
  EXPECT_EQ(m_currentQueryType, GET_SYSTEMS_MANAGED_BY_AGENT);
}

// The command value stands without quotes, so only a decimal integer goes in.
struct CommandValueCase {
  const char *value;
  bool placed;
};
// Null is one of the values tested, and streaming a null character pointer is undefined behaviour,
// hence the substitute text.
void PrintTo(const CommandValueCase &c, std::ostream *os) { *os << (c.value ? c.value : "(null)"); }

class CommandValueTest : public UtilTest, public testing::WithParamInterface<CommandValueCase> {};

// Accepted values are copied exactly as written, so 007 keeps its zeros. Refused ones, null
// included, leave 099E@S in the buffer and one trace text that quotes the value.
TEST_P(CommandValueTest, OnlyADecimalIntegerIsPlaced) {
  const char *value = GetParam().value;
  createDeployTableQuery(&request_, value);
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  EXPECT_EQ(sendSoapReq, '?');
  expectRecordUntouched();
  if (GetParam().placed) {
    EXPECT_EQ(request(), std::string(kDeploySelect) +
                             "TARGETMSN = 'msys1' AND NODEID = 'node1' "
                             "AND PRODUCT = 'hw' AND COMMAND = " +
                             value);
    EXPECT_THAT(RecordingTrace::texts("createDeployTableQuery"), IsEmpty());
  } else {
    EXPECT_EQ(request(), "099E@S");
    EXPECT_THAT(RecordingTrace::texts("createDeployTableQuery"),
                ElementsAre(std::string("command value [") + (value ? value : "(null)") +
                            "] is not a decimal integer"));
  }
}

// The limit is 18 digits and a minus sign does not count towards it: -123456789012345678 is
// placed, while 19 digits are refused with or without the sign. There is no name generator, so
// GoogleTest numbers the cases; values such as "1.5" could not serve as test names.
INSTANTIATE_TEST_SUITE_P(
    Values, CommandValueTest,
    testing::Values(
        // Placed.
        CommandValueCase{"0", true}, CommandValueCase{"7", true}, CommandValueCase{"-7", true},
        CommandValueCase{"007", true}, CommandValueCase{"123456789012345678", true},
        CommandValueCase{"-123456789012345678", true},
        // Refused: no digits, other signs, other characters, too many digits.
        CommandValueCase{nullptr, false}, CommandValueCase{"", false}, CommandValueCase{"-", false},
        CommandValueCase{"+1", false}, CommandValueCase{"--1", false},
        CommandValueCase{"1.5", false}, CommandValueCase{"1e3", false},
        CommandValueCase{" 1", false}, CommandValueCase{"1 ", false},
        CommandValueCase{"0x1F", false}, CommandValueCase{"1 OR 1=1", false},
        CommandValueCase{"1; DROP TABLE X", false}, CommandValueCase{"1234567890123456789", false},
        CommandValueCase{"-1234567890123456789", false}));

TEST_F(UtilTest, SystemsByAgentTextIsSentWholeOrNotAtAll) {
  // 49 fixed characters: an agent node of 974 fills the buffer to its last
  // byte, one more does not fit.
  const std::string fits(974, 'a');
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, fits.c_str());
  EXPECT_EQ(request().size(), size_t{WPT_REQUEST_BUFFER_CAPACITY - 1});
  EXPECT_EQ(m_currentQueryType, GET_SYSTEMS_MANAGED_BY_AGENT);
  EXPECT_EQ(sendSoapReq, 'Y');

  // The successful call above set both of these, so they are put back to their marks; otherwise
  // the checks after the refused call could not tell untouched from set again.
  m_currentQueryType = kUntouchedState;
  sendSoapReq = '?';
  RecordingTrace::clear();
  const std::string tooLong(975, 'a');
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, tooLong.c_str());
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_THAT(RecordingTrace::texts("setupGetSystemsManagedByAgent"),
              ElementsAre("GET_SYSTEMS_MANAGED_BY_AGENT query does not fit the request buffer"));

  // Escaping counts against the capacity: 200 ampersands take 1000.
  RecordingTrace::clear();
  // The node is far shorter than the 974 accepted above, but its escaped form and the 49 fixed
  // characters need 1049, more than the 1023 available.
  const std::string escaped(200, '&');
  setupGetSystemsManagedByAgent(&request_, &sendSoapReq, escaped.c_str());
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(sendSoapReq, '?');
}

TEST_F(UtilTest, AgentQueryUpperCasesACopyOfTheProductCode) {
  strcpy(record().productCode, "jv");
  snapshot();
  setupGetAgentManagedSystemInfoQuery(&request_, &sendSoapReq);
  EXPECT_NE(request().find("AND PRODUCT = 'JV'"), std::string::npos);
  EXPECT_STREQ(record().productCode, "jv");
  // A second builder reads the same field after the first has run. It would show JV if the
  // upper-casing had been done in the record itself.
  createDeployTableQuery(&request_, "1");
  EXPECT_NE(request().find("AND PRODUCT = 'jv'"), std::string::npos);
  expectRecordUntouched();
}

} // namespace
