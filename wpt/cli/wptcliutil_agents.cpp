/*
 * Agents and their managed systems: the agent of a product found on the
 * record's host becomes the record's managed system, and the systems that
 * report through an agent node are listed in the record.
 *
 * An agent node whose name does not fit the record is refused as if none had
 * been returned; a version that does not fit is cut.  The managed-system
 * list takes whole names only and stops before the first that would not fit.
 */
#include <string.h>

#include "cli_host.h"
#include "wptclifields.h"
#include "wptclimessages.h"
#include "wptclirecord.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_agents.cpp", "1.0");

namespace {

// Columns of the agent response, in the order of its SELECT list.
enum { kNode, kOnline, kVersion, kAgentColumns };

// Copies the agent row's node, online flag and version into the record;
// false, and nothing copied, when the node does not fit the record.
bool storeAgent(const wpt::TraceScope &trace, const wpt::ParsedTable &table, AgentInfo &record) {
  if (!wpt::copyWhole(record.managedSystemName, table.cell(0, kNode))) {
    WPT_TRACE_SCOPE_ERROR(trace, "node name [%s] is longer than [%d] characters",
                          table.cell(0, kNode),
                          static_cast<int>(wpt::fieldCapacity(record.managedSystemName)));
    return false;
  }
  wpt::storeOnlineAndVersion(trace, record, table.cell(0, kOnline), table.cell(0, kVersion));
  return true;
}

} // namespace

extern "C" int processGetAgentManagedSystemInfoQuery(const char *soapResponse,
                                                     char **pSelectRequest, char *sendSoapReq,
                                                     char *processed) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetAgentManagedSystemInfoQuery");
  WPT_TRACE_DETAIL("SOAP RESPONSE = [%s]", soapResponse);
  AgentInfo *record = wpt::currentRecord(
      WPT_TRACE_SCOPE, "for the GET_AGENT_MANAGED_SYSTEM_INFO response", pSelectRequest, processed);
  if (record == nullptr) {
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  int status = CLI_STATUS_OK;
  bool stored = false;
  wpt::ParsedTable table(kAgentColumns);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus != 0)
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
  else if (table.rows() > 0)
    stored = storeAgent(WPT_TRACE_SCOPE, table, *record);
  table.release();

  if (!stored) {
    WPT_TRACE_ERROR("NO AGENT RETURNED");
    *processed = 'Y';
    if (wpt::leaveReference(wpt::messageReference(wpt::kNoAgentMessage, record->productCode),
                            pSelectRequest)) {
      status = CLI_STATUS_NOT_FOUND;
    } else {
      WPT_TRACE_ERROR("no-agent reference for [%s] does not fit the request buffer",
                      record->productCode);
      status = CLI_STATUS_FAILED;
    }
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

extern "C" int processGetSystemsManagedByAgent(const char *soapResponse, char **pSelectRequest,
                                               char *sendSoapReq, char *processed) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetSystemsManagedByAgent");
  WPT_TRACE_DETAIL("GET_SYSTEMS_MANAGED_BY_AGENT QUERY RESPONSE = [%s]", soapResponse);
  AgentInfo *record = wpt::currentRecord(
      WPT_TRACE_SCOPE, "for the GET_SYSTEMS_MANAGED_BY_AGENT response", pSelectRequest, processed);
  if (record == nullptr) {
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  WPT_TRACE_DETAIL("msn = [%s]", record->managedSystemName);
  wpt::copyWhole(record->managedSystemList, record->managedSystemName);
  WPT_TRACE_DETAIL("appending managed system [%s]", record->managedSystemList);

  wpt::ParsedTable table(1);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == 0) {
    // Each row's record comes before its name is appended, so the first name
    // that no longer fits has its record too, and the record that follows
    // says how many were left out.
    int row = 0;
    for (; row < table.rows(); ++row) {
      const char *node = table.cell(row, 0);
      WPT_TRACE_DETAIL("appending managed system [%s]", node);
      if (!wpt::appendWhole(record->managedSystemList, ", ", node))
        break;
    }
    if (row < table.rows())
      WPT_TRACE_DETAIL("managed system list for [%s] is full: [%d] of [%d] names left out",
                       record->managedSystemName, table.rows() - row, table.rows());
    if (table.rows() == 0)
      WPT_TRACE_DETAIL("No managed systems returned for [%s]", record->managedSystemName);
    else
      WPT_TRACE_DETAIL("managed system list for [%s] = [%s]", record->managedSystemName,
                       record->managedSystemList);
  } else {
    WPT_TRACE_DETAIL("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    WPT_TRACE_DETAIL("No managed systems returned for [%s]", record->managedSystemName);
  }
  table.release();
  WPT_TRACE_EXIT_VALUE(CLI_STATUS_OK);
  return CLI_STATUS_OK;
}
