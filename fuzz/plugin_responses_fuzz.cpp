/*
 * The response processors of the plug-in's utility module, each fed a hub
 * answer that goes through the real host parsers.
 *
 * Input: a byte that picks the processor (bits 0-2) and whether the agent
 * information record is filled to the width of every field (bit 3); a byte
 * of column numbers for isManagedSystemOnline; then the answer.
 *
 * Besides staying inside the buffer and the record, each processor must keep
 * its word: statuses from its list, a message reference the host can read
 * with every failure, and a follow-up query that reaches the hub as exactly
 * the statement meant, the host name from the answer taken literally.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli_host.h"
#include "fuzz_support.h"
#include "monhub/engine.h"
#include "plugin_harness.h"
#include "query_envelope.h"
#include "xml_document.h"

namespace {

constexpr const char *kTarget = "plugin_responses";
constexpr const char *kMessageId = "007E";

// The product filter that the plug-in appends to its agent queries.
std::string g_productFilter;

bool hasControlCharacter(const char *text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) < 0x20)
      return true;
  return false;
}

// The statement as the hub reads it out of the envelope the host sends.
std::string statementAsSent(const char *request) {
  const std::string envelope = monhub::buildQueryEnvelope(request);
  std::string problem;
  FUZZ_REQUIRE(moncli::checkQueryEnvelope(envelope, problem), kTarget,
               "the host refuses the follow-up query: " + problem + "\n" + request);
  pugi::xml_document doc;
  FUZZ_REQUIRE(moncli::parseXml(envelope, doc).status == moncli::XmlStatus::Ok, kTarget,
               "the query envelope does not parse");
  const pugi::xml_node statement = moncli::findFirstElement(
      doc, [](const pugi::xml_node &node) { return moncli::hasName(node, "Statement"); });
  return moncli::textContent(statement);
}

std::string quotedForSql(const char *value) {
  std::string out;
  for (; *value != '\0'; ++value) {
    out += *value;
    if (*value == '\'')
      out += '\'';
  }
  return out;
}

void checkHostnameQuery(const fuzzing::PluginCall &call) {
  const char *hostname = m_currentAgentInfo->hostname;
  // The hub's tables hold no control characters, and XML could not carry
  // every one of them unchanged.
  if (hasControlCharacter(hostname))
    return;
  const std::string expected = "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*<NM>" +
                               quotedForSql(hostname) + "</NM>*'" + g_productFilter;
  const std::string sent = statementAsSent(call.requestText());
  FUZZ_REQUIRE(sent == expected, kTarget,
               "the hub would run\n  " + sent + "\ninstead of\n  " + expected);
}

// The rows the parser hands over (also of a rowset cut at the row limit),
// or -1 when it refuses the text.
int rowsOf(const std::string &text, int columns) {
  int rows = 0;
  char **values = nullptr;
  const int status = parseSoapResponseIntoArray(text.c_str(), &rows, columns, &values);
  if (rows > 0)
    deleteValuesArray(values, rows * columns);
  return status == 0 || status == CLI_STATUS_ROW_LIMIT ? rows : -1;
}

void runProcessor(int which, int columnByte, const std::string &text) {
  fuzzing::PluginCall call;
  const char *answer = text.c_str();
  int status = 0;
  switch (which) {
  case 0:
    m_currentQueryType = GET_NODE_HOSTNAME;
    status = processGetNodeHostnameQuery(answer, call.request(), &call.sendSoapReq, &call.processed,
                                         kMessageId);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0 || status == 8 || status == 9, kTarget,
                 "processGetNodeHostnameQuery answered " + std::to_string(status));
    if (status != 0)
      call.requireMessageReference(kTarget, "processGetNodeHostnameQuery");
    break;
  case 1:
    m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
    status = processGetManagedSystemInfoQuery(answer, call.request(), &call.sendSoapReq,
                                              &call.processed);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0 || status == 8 || status == 9, kTarget,
                 "processGetManagedSystemInfoQuery answered " + std::to_string(status));
    if (status != 0) {
      call.requireMessageReference(kTarget, "processGetManagedSystemInfoQuery");
    } else {
      FUZZ_REQUIRE(call.sendSoapReq == 'Y' && m_currentQueryType == GET_MANAGED_OS_INFO, kTarget,
                   "processGetManagedSystemInfoQuery succeeded without its follow-up query");
      checkHostnameQuery(call);
    }
    break;
  case 2:
    m_currentQueryType = GET_MANAGED_OS_INFO;
    status = processGetManagedOSInfoQuery(answer, call.request(), &call.sendSoapReq,
                                          &call.processed, kMessageId);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0 || status == CLI_STATUS_ROW_LIMIT || status == 6 || status == 8,
                 kTarget, "processGetManagedOSInfoQuery answered " + std::to_string(status));
    if (status == 6 || status == 8)
      call.requireMessageReference(kTarget, "processGetManagedOSInfoQuery");
    break;
  case 3: {
    const int columns = 1 + (columnByte & 7);
    const int onlineColumn = (columnByte >> 3) % 10 - 1;
    int online = -1;
    status = isManagedSystemOnline(answer, &online, columns, onlineColumn);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0 || status == 8, kTarget,
                 "isManagedSystemOnline answered " + std::to_string(status));
    FUZZ_REQUIRE(online == 0 || (online == 1 && status == 0), kTarget,
                 "isManagedSystemOnline answered online " + std::to_string(online));
    FUZZ_REQUIRE(std::strcmp(call.requestText(), fuzzing::PluginCall::kStaleRequest) == 0 &&
                     call.processed == 'N',
                 kTarget, "isManagedSystemOnline touched the buffer or the flags");
    if (status == 0)
      FUZZ_REQUIRE(rowsOf(text, columns) > 0, kTarget,
                   "online answered for a response without rows");
    break;
  }
  case 4:
    m_currentQueryType = GET_AGENT_MANAGED_SYSTEM_INFO;
    status = processGetAgentManagedSystemInfoQuery(answer, call.request(), &call.sendSoapReq,
                                                   &call.processed);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0 || status == 8 || status == 9, kTarget,
                 "processGetAgentManagedSystemInfoQuery answered " + std::to_string(status));
    if (status != 0)
      call.requireMessageReference(kTarget, "processGetAgentManagedSystemInfoQuery");
    break;
  case 5: {
    m_currentQueryType = GET_SYSTEMS_MANAGED_BY_AGENT;
    status =
        processGetSystemsManagedByAgent(answer, call.request(), &call.sendSoapReq, &call.processed);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0, kTarget,
                 "processGetSystemsManagedByAgent answered " + std::to_string(status));
    const std::string list = m_currentAgentInfo->managedSystemList;
    FUZZ_REQUIRE(list.rfind(m_currentAgentInfo->managedSystemName, 0) == 0, kTarget,
                 "the managed-system list does not begin with the managed system: " + list);
    break;
  }
  case 6: {
    status = doesEntityExist(answer);
    FUZZ_REQUIRE(status == (rowsOf(text, 1) > 0 ? 1 : 0), kTarget,
                 "doesEntityExist disagrees with the parser: " + std::to_string(status));
    break;
  }
  default: {
    // The host-address step alone, on the answer as if it were one cell.
    char *hostname = nullptr;
    status = getHostnameFromHostaddrResponse(answer, &hostname);
    call.checkBounds(kTarget);
    FUZZ_REQUIRE(status == 0, kTarget,
                 "getHostnameFromHostaddrResponse answered " + std::to_string(status));
    if (hostname != nullptr) {
      FUZZ_REQUIRE(std::strlen(hostname) < sizeof m_currentAgentInfo->hostname, kTarget,
                   "a host name longer than the record holds was handed over");
      FUZZ_REQUIRE(std::strcmp(hostname, m_currentAgentInfo->hostname) == 0, kTarget,
                   "the host name handed over is not the record's");
      std::free(hostname);
    }
    break;
  }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzing::initialisePluginHost();
  fuzzing::PluginCall call;
  (*call.request())[0] = '\0';
  appendProductTypesQuery("HW,RJ,PV", call.request());
  g_productFilter = call.requestText();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  fuzzing::installAgentInfo((data[0] & 8) != 0);
  runProcessor(data[0] & 7, data[1], fuzzing::textOf(data + 2, size - 2));
  fuzzing::releaseAgentInfo();
  m_currentQueryType = 0;
  return 0;
}
