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
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_agents.cpp", "1.0");

namespace {

// Columns of the agent response, in the order of its SELECT list.
enum { kNode, kOnline, kVersion, kAgentColumns };

} // namespace

/*
 * Reads the response to the agent query: the first row's node, online flag
 * and version into the record.  0 when stored; 9 with "013E@S@2@" product
 * code "@HP" and 'Y' in processed when no agent was returned or the response
 * could not be read.
 */
extern "C" int processGetAgentManagedSystemInfoQuery(const char *soapResponse,
                                                     char **pSelectRequest, char *sendSoapReq,
                                                     char *processed) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetAgentManagedSystemInfoQuery");
  WPT_TRACE_DETAIL("SOAP RESPONSE = [%s]", soapResponse);
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_AGENT_MANAGED_SYSTEM_INFO response");
    wpt::refuseStep(pSelectRequest, processed);
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
  }

  int status = 0;
  bool stored = false;
  wpt::ParsedTable table(kAgentColumns);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus != 0)
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
  else if (table.rows() > 0) {
    stored = wpt::copyWhole(record->managedSystemName, table.cell(0, kNode));
    if (stored) {
      record->online = table.cell(0, kOnline)[0];
      const char *version = table.cell(0, kVersion);
      wpt::copyCut(record->version, version);
      if (strcmp(record->version, version) != 0)
        WPT_TRACE_DETAIL("version [%s] cut to [%s]", version, record->version);
    } else {
      WPT_TRACE_ERROR("node name [%s] is longer than [%d] characters", table.cell(0, kNode),
                      static_cast<int>(wpt::fieldCapacity(record->managedSystemName)));
    }
  }
  table.release();

  if (!stored) {
    WPT_TRACE_ERROR("NO AGENT RETURNED");
    *processed = 'Y';
    wpt::RequestText reference;
    reference.add("013E@S@2@").add(record->productCode).add("@HP");
    if (wpt::leaveReference(reference, pSelectRequest)) {
      status = 9;
    } else {
      WPT_TRACE_ERROR("no-agent reference for [%s] does not fit the request buffer",
                      record->productCode);
      status = wpt::kStepFailedStatus;
    }
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

/*
 * Reads the response to the systems-through-agent query into the record's
 * managedSystemList: the managed-system name, then ", " and each node
 * returned, in order.  The list restarts from the managed-system name on
 * every call, whatever the response.  Always 0; the buffer and the flags are
 * not used, except that without a record the command ends with "099E@S" and
 * 8.
 */
extern "C" int processGetSystemsManagedByAgent(const char *soapResponse, char **pSelectRequest,
                                               char *sendSoapReq, char *processed) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetSystemsManagedByAgent");
  WPT_TRACE_DETAIL("GET_SYSTEMS_MANAGED_BY_AGENT QUERY RESPONSE = [%s]", soapResponse);
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_SYSTEMS_MANAGED_BY_AGENT response");
    wpt::refuseStep(pSelectRequest, processed);
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
  }

  WPT_TRACE_DETAIL("msn = [%s]", record->managedSystemName);
  wpt::copyWhole(record->managedSystemList, record->managedSystemName);
  WPT_TRACE_DETAIL("appending managed system [%s]", record->managedSystemList);

  wpt::ParsedTable table(1);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == 0) {
    int row = 0;
    for (; row < table.rows(); ++row) {
      const char *node = table.cell(row, 0);
      if (!wpt::appendWhole(record->managedSystemList, ", ", node))
        break;
      WPT_TRACE_DETAIL("appending managed system [%s]", node);
    }
    if (row < table.rows())
      WPT_TRACE_DETAIL("managed system list for [%s] is full: [%d] of [%d] names left out",
                       record->managedSystemName, table.rows() - row, table.rows());
    if (table.rows() == 0) {
      WPT_TRACE_DETAIL("No managed systems returned for [%s]", record->managedSystemName);
    } else {
      WPT_TRACE_DETAIL("managed system list for [%s] = [%s]", record->managedSystemName,
                       record->managedSystemList);
      table.release();
    }
  } else {
    WPT_TRACE_DETAIL("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    WPT_TRACE_DETAIL("No managed systems returned for [%s]", record->managedSystemName);
  }
  table.release();
  WPT_TRACE_EXIT_VALUE(0);
  return 0;
}
