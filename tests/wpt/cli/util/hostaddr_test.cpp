// Node host name lookup: the name cut out of a host address, and the
// response to the node host-address query.
#include <optional>

#include "util_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::ChildScript;
using testing_support::ParseScript;
using testing_support::RecordingTrace;

namespace {

// The host name field takes 32 characters, so these two names sit on either side of the limit: the
// first must be stored whole, the second refused. Both live for the whole run, which matters
// because some case rows keep only a c_str() pointer into them.
const std::string kName32(32, 'h');
const std::string kName33(33, 'h');

struct HostaddrCase {
  const char *name;
  std::string hostaddr;
  // An empty name is a different result from no name: an empty NM element gives an engaged
  // optional holding "", and the lookup must then hand out a non-null pointer to an empty string.
  std::optional<std::string> hostname; // nullopt: none found
};
// GoogleTest finds this overload through the namespace of the argument and prints the case name in
// failure messages, instead of a dump of the struct's bytes.
void PrintTo(const HostaddrCase &c, std::ostream *os) { *os << c.name; }

// UtilTest already brings in the testing::Test base, so only the parameter interface is added
// here; testing::TestWithParam would bring in a second one.
class HostaddrTest : public UtilTest, public testing::WithParamInterface<HostaddrCase> {};

// The lookup returns 0 whether or not it finds a name, so a caller has to test the pointer and not
// the status. A found name goes to two places, the out pointer and the record's hostname field,
// and nothing else in the record may change.
TEST_P(HostaddrTest, TakesTheTextBetweenTheFirstTags) {
  const HostaddrCase &c = GetParam();
  char *hostname = nullptr;
  EXPECT_EQ(getHostnameFromHostaddrResponse(c.hostaddr.c_str(), &hostname), 0);
  EXPECT_EQ(exitValue("getHostnameFromHostaddrResponse"), 0);
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  if (c.hostname) {
    ASSERT_NE(hostname, nullptr);
    EXPECT_EQ(hostname, *c.hostname);
    EXPECT_EQ(record().hostname, *c.hostname);
    expectOnlyWritten({text(&AgentInfo::hostname)});
    EXPECT_THAT(
        RecordingTrace::texts("getHostnameFromHostaddrResponse"),
        ElementsAre("hostaddr string = [" + c.hostaddr + "]", "Hostname = [" + *c.hostname + "]"));
    // The name handed out is a heap copy that belongs to the caller, so each case that finds one
    // has to free it.
    free(hostname);
  } else {
    EXPECT_EQ(hostname, nullptr);
    expectRecordUntouched();
    // Only the first record is compared, because the cases without a name differ in what follows:
    // the overlong name adds an error record of its own.
    EXPECT_EQ(RecordingTrace::texts("getHostnameFromHostaddrResponse")[0],
              "hostaddr string = [" + c.hostaddr + "]");
  }
}

// The end tag is looked for after the start tag, and the nearest one counts. So the address with
// "one" and "two" gives "one" and not the text up to the last end tag, and an end tag that stands
// only before the start tag gives no name. The text around the element is ignored.
INSTANTIATE_TEST_SUITE_P(
    Addresses, HostaddrTest,
    testing::Values(HostaddrCase{"Plain", "<NM>hostA</NM>", "hostA"},
                    HostaddrCase{"TextAround", "tcp:10.0.0.1:7341<NM>hostA</NM>#tail", "hostA"},
                    HostaddrCase{"EmptyElement", "x<NM></NM>y", ""},
                    HostaddrCase{"FirstOfTwo", "<NM>one</NM><NM>two</NM>", "one"},
                    HostaddrCase{"FullWidth", "<NM>" + kName32 + "</NM>", kName32},
                    // No name.
                    HostaddrCase{"NoTags", "10.0.0.1", std::nullopt},
                    HostaddrCase{"NoEndTag", "<NM>hostA", std::nullopt},
                    HostaddrCase{"NoStartTag", "hostA</NM>", std::nullopt},
                    HostaddrCase{"EndTagOnlyBeforeStart", "</NM>hostA<NM>", std::nullopt},
                    HostaddrCase{"EmptyAddress", "", std::nullopt},
                    // A cut name would be another host's: refused as if none were there.
                    HostaddrCase{"LongerThanTheField", "<NM>" + kName33 + "</NM>", std::nullopt}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST_F(UtilTest, OverlongHostNameIsRefusedWithAnErrorRecord) {
  char *hostname = nullptr;
  getHostnameFromHostaddrResponse(("<NM>" + kName33 + "</NM>").c_str(), &hostname);
  EXPECT_EQ(hostname, nullptr);
  // At the error level the record that echoes the address is expected to be absent, which leaves
  // the refusal alone. It quotes all 33 characters of the name together with the limit of 32, so
  // the operator can see what was turned down.
  RecordingTrace::setLevel(RAS1_ERROR);
  getHostnameFromHostaddrResponse(("<NM>" + kName33 + "</NM>").c_str(), &hostname);
  EXPECT_THAT(RecordingTrace::texts("getHostnameFromHostaddrResponse"),
              ElementsAre("host name [" + kName33 + "] is longer than [32] characters"));
}

// One row of the failure table of the node host-name processor.
struct NodeHostnameCase {
  const char *name;
  // Status of the scripted child-value parse. A value other than 0 ends the lookup at once,
  // without a try at the rowset.
  int childStatus;
  const char *childValue; // null: none
  std::optional<ParseScript> parse;
  int status;
  // Also decides which half of the final checks runs: a name means the request buffer is left
  // alone, nullopt means it holds the failure reference.
  std::optional<std::string> hostname; // stored in the record; nullopt: none
  std::vector<std::string> records;    // after the response record
  std::vector<std::string> releases;
  // False in two different situations: the child value already gave a usable name, or the
  // child-value parse itself failed.
  bool rowsetParsed;
};
void PrintTo(const NodeHostnameCase &c, std::ostream *os) { *os << c.name; }

const char kMessageId[] = "123E";
const char kResponse[] = "<soap>hostaddr</soap>";
// The caller's message id comes first in the reference, followed by the name of the node that was
// looked up.
const char kFailureReference[] = "123E@S@2@node1@HP";

ChildScript childScript(int status, const char *value) {
  ChildScript script;
  script.status = status;
  // A null pointer must not reach the string constructor, so the value is left unset, which stands
  // for a parse that found no element.
  if (value != nullptr)
    script.value = value;
  return script;
}

class NodeHostnameTest : public UtilTest, public testing::WithParamInterface<NodeHostnameCase> {};

// Runs the node host-name processor through its two sources in order: first the child value of
// HOSTADDR/NM, then the first cell of the rowset. Status 0 means a name was stored, 9 that the
// child-value parse failed, and 8 that neither source gave a usable name.
TEST_P(NodeHostnameTest, EndsAsTheFailureTableSays) {
  const NodeHostnameCase &c = GetParam();
  host().childScripts.push_back(childScript(c.childStatus, c.childValue));
  if (c.parse)
    host().parseScripts.push_back(*c.parse);

  EXPECT_EQ(processGetNodeHostnameQuery(kResponse, &request_, &sendSoapReq, &processed, kMessageId),
            c.status);
  EXPECT_EQ(exitValue("processGetNodeHostnameQuery"), c.status);

  ASSERT_EQ(host().childCalls.size(), 1u);
  EXPECT_EQ(host().childCalls[0].parent, "HOSTADDR");
  EXPECT_EQ(host().childCalls[0].child, "NM");
  EXPECT_EQ(host().childCalls[0].response, kResponse);
  // The pointer passed in has to be null beforehand, since a child-value parse can return 0
  // without finding a name and a leftover pointer could then be taken for one.
  EXPECT_TRUE(host().childCalls[0].valueNullOnEntry);
  ASSERT_EQ(host().parseCalls.size(), c.rowsetParsed ? 1u : 0u);
  if (c.rowsetParsed) {
    EXPECT_EQ(host().parseCalls[0].columnCount, 1);
    EXPECT_EQ(host().parseCalls[0].response, kResponse);
  }

  std::vector<std::string> records{std::string("GET_NODE_HOSTNAME QUERY RESPONSE = [") + kResponse +
                                   "]"};
  records.insert(records.end(), c.records.begin(), c.records.end());
  // Texts are selected by the function that wrote them, so records of the nested host address
  // lookup do not show up in this comparison.
  EXPECT_EQ(RecordingTrace::texts("processGetNodeHostnameQuery"), records);
  EXPECT_EQ(releases(), c.releases);

  EXPECT_EQ(sendSoapReq, '?');
  EXPECT_EQ(m_currentQueryType, kUntouchedState);
  if (c.hostname) {
    // On success the processor leaves the request buffer and the processed flag as they were;
    // going on with the command is up to the caller.
    EXPECT_EQ(request(), kStaleRequest);
    EXPECT_EQ(processed, '?');
    EXPECT_EQ(record().hostname, *c.hostname);
    expectOnlyWritten({text(&AgentInfo::hostname)});
  } else {
    EXPECT_EQ(request(), kFailureReference);
    EXPECT_EQ(processed, 'Y');
    expectRecordUntouched();
  }
}

// Builds a one-column rowset, one row for each cell, to match the column count of 1 that the
// processor asks for. A status other than 0 can be combined with rows, which scripts a parser that
// reports a problem and still hands over a table.
ParseScript rows(std::initializer_list<testing_support::Cell> cells, int status = 0) {
  ParseScript script{status, {}};
  for (const auto &cell : cells)
    script.rows.push_back({cell});
  return script;
}

// Several cases queue a rowset that must not be used: "other" and "hostB" would show up as the
// stored name if the processor read it after all. With an overlong name in both sources, the child
// value is refused in the processor's own record, while the refusal of the row is logged by the
// nested lookup, so here it appears only as "parsed host name returned NULL". An overlong child
// value followed by a short row still succeeds, with "hostC".
INSTANTIATE_TEST_SUITE_P(
    Responses, NodeHostnameTest,
    testing::Values(
        // Found by the child-value parse: the rowset is never parsed.
        NodeHostnameCase{
            "FoundAsChildValue", 0, "hostA", rows({"<NM>other</NM>"}), 0, "hostA", {}, {}, false},
        // Found in the first row; the second is ignored, both released.
        NodeHostnameCase{"FoundInFirstRow",
                         0,
                         nullptr,
                         rows({"x<NM>hostB</NM>y", "<NM>other</NM>"}),
                         0,
                         "hostB",
                         {},
                         {"arraySize [2] elements"},
                         true},
        NodeHostnameCase{
            "FullWidthChildValue", 0, kName32.c_str(), std::nullopt, 0, kName32, {}, {}, false},
        // Failures.
        NodeHostnameCase{"ChildParseFailed",
                         3,
                         nullptr,
                         rows({"<NM>hostB</NM>"}),
                         9,
                         std::nullopt,
                         {"parseChildValueFromSoapResponse failed, rc=3"},
                         {},
                         false},
        NodeHostnameCase{
            "RowsetParseFailed",
            0,
            nullptr,
            ParseScript{4, {}},
            8,
            std::nullopt,
            {"parseSoapResponseIntoArray failed, retCode = [4]", "hostname returned NULL"},
            {},
            true},
        NodeHostnameCase{"NoRows",
                         0,
                         nullptr,
                         ParseScript{0, {}},
                         8,
                         std::nullopt,
                         {"parseSoapResponseIntoArray returned 0 rows", "hostname returned NULL"},
                         {},
                         true},
        NodeHostnameCase{"FirstRowWithoutNmElement",
                         0,
                         nullptr,
                         rows({"10.0.0.1"}),
                         8,
                         std::nullopt,
                         {"parsed host name returned NULL", "hostname returned NULL"},
                         {"arraySize [1] elements"},
                         true},
        NodeHostnameCase{"FirstRowNullCell",
                         0,
                         nullptr,
                         rows({std::nullopt}),
                         8,
                         std::nullopt,
                         {"parsed host name returned NULL", "hostname returned NULL"},
                         {"arraySize [1] elements"},
                         true},
        // A parser status other than 0 fails the lookup, but a table handed
        // over with it is still released.
        NodeHostnameCase{
            "RowLimitStatusWithTable",
            0,
            nullptr,
            rows({"<NM>hostB</NM>"}, 5),
            8,
            std::nullopt,
            {"parseSoapResponseIntoArray failed, retCode = [5]", "hostname returned NULL"},
            {"arraySize [1] elements"},
            true},
        // A name that would not fit the record counts as none, wherever it
        // comes from.
        NodeHostnameCase{"OverlongChildValueAndRow",
                         0,
                         kName33.c_str(),
                         rows({"<NM>" + kName33 + "</NM>"}),
                         8,
                         std::nullopt,
                         {"host name [" + kName33 + "] is longer than [32] characters",
                          "parsed host name returned NULL", "hostname returned NULL"},
                         {"arraySize [1] elements"},
                         true},
        NodeHostnameCase{"OverlongChildValueShortRow",
                         0,
                         kName33.c_str(),
                         rows({"<NM>hostC</NM>"}),
                         0,
                         "hostC",
                         {"host name [" + kName33 + "] is longer than [32] characters"},
                         {"arraySize [1] elements"},
                         true}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST_F(UtilTest, NodeFailureReferenceThatWouldNotFitBecomesTheRequestFailure) {
  // The id alone is as long as the buffer's capacity, and the reference adds the 13 characters of
  // "@S@2@node1@HP", so it cannot fit. The processor then has to fall back to the short request
  // failure instead of sending a cut reference.
  const std::string messageId(WPT_REQUEST_BUFFER_CAPACITY, '1');
  host().parseScripts.push_back({0, {}});
  EXPECT_EQ(processGetNodeHostnameQuery(kResponse, &request_, &sendSoapReq, &processed,
                                        messageId.c_str()),
            8);
  EXPECT_EQ(request(), "099E@S");
  EXPECT_EQ(processed, 'Y');
  EXPECT_EQ(RecordingTrace::texts("processGetNodeHostnameQuery").back(),
            "message reference [" + messageId +
                "] for node [node1] does not fit the request "
                "buffer");

  // Also where the child-value parse failed.
  RecordingTrace::clear();
  // With a reference that fits, a failed child-value parse ends with 9; here the status changes to
  // 8, because the reported failure is now that of the request.
  host().childScripts.push_back(childScript(2, nullptr));
  EXPECT_EQ(processGetNodeHostnameQuery(kResponse, &request_, &sendSoapReq, &processed,
                                        messageId.c_str()),
            8);
  EXPECT_EQ(request(), "099E@S");
}

// An empty rowset normally leaves three records: the response, the row count error and "hostname
// returned NULL". Only the row count error belongs to the error level.
TEST_F(UtilTest, NodeHostnameProcessorWritesOnlyErrorRecordsAtTheErrorLevel) {
  RecordingTrace::setLevel(RAS1_ERROR);
  host().parseScripts.push_back({0, {}});
  processGetNodeHostnameQuery(kResponse, &request_, &sendSoapReq, &processed, kMessageId);
  EXPECT_THAT(RecordingTrace::texts("processGetNodeHostnameQuery"),
              ElementsAre("parseSoapResponseIntoArray returned 0 rows"));
  // The text list is not enough to show that entry and exit events are absent, so the number of
  // all events of the function is checked as well.
  EXPECT_TRUE(RecordingTrace::of("processGetNodeHostnameQuery").size() == 1); // no flow events
}

} // namespace
