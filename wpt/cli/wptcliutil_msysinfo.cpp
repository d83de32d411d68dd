/*
 * Managed system information: the facts of the record's managed system
 * (product, online state, version, host), then the operating-system agent
 * node on the same host, and whether a system is online.
 *
 * The first processor builds the follow-up query itself from the host name
 * it found (query state 1, then 2); the second completes the record with the
 * agent's node.  A name that does not fit its record field is refused as if
 * the hub had not returned it, since a cut name would name another system;
 * a version that does not fit is cut.
 */
#include <stdlib.h>
#include <string.h>

#include "cli_host.h"
#include "wptclifields.h"
#include "wptcliquery.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_msysinfo.cpp", "1.0");

namespace {

// Columns of the managed-system response, in the order of its SELECT list.
enum { kProduct, kHostaddr, kOnline, kVersion, kReserved, kManagedSystemColumns };

} // namespace

/*
 * Reads the response to the managed-system query: product code, online flag
 * and version of the first row into the record, then its host name, from
 * which it builds the query for the operating-system agent on that host
 * (query state 2, 'Y' in sendSoapReq).  0 when that query is ready; 9 with
 * "005E@S@2@" name "@HP" when the system was not found; 8 with "099E@S" when
 * the host name is missing or the follow-up does not fit.  Failures store 'Y'
 * in processed and keep the query state.
 */
extern "C" int processGetManagedSystemInfoQuery(const char *soapResponse, char **pSelectRequest,
                                                char *sendSoapReq, char *processed) {
  WPT_TRACE_ENTRY("processGetManagedSystemInfoQuery");
  WPT_TRACE_DETAIL("GET_MANAGED_SYSTEM_INFO QUERY RESPONSE = [%s]", soapResponse);
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_MANAGED_SYSTEM_INFO response");
    wpt::refuseStep(pSelectRequest, processed);
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
  }

  // Ends the command: the record's managed system was not found.
  const auto notFound = [&]() {
    *processed = 'Y';
    wpt::RequestText reference;
    reference.add("005E@S@2@").add(record->managedSystemName).add("@HP");
    if (wpt::leaveReference(reference, pSelectRequest))
      return 9;
    WPT_TRACE_ERROR("not-found reference for [%s] does not fit the request buffer",
                    record->managedSystemName);
    return wpt::kStepFailedStatus;
  };

  int status = 0;
  wpt::ParsedTable table(kManagedSystemColumns);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus != 0) {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    status = notFound();
  } else if (table.rows() == 0) {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray returned 0 rows");
    status = notFound();
  } else if (!wpt::copyWhole(record->productCode, table.cell(0, kProduct))) {
    WPT_TRACE_ERROR("product code [%s] is longer than [%d] characters", table.cell(0, kProduct),
                    static_cast<int>(wpt::fieldCapacity(record->productCode)));
    status = notFound();
  } else {
    record->online = table.cell(0, kOnline)[0];
    const char *version = table.cell(0, kVersion);
    wpt::copyCut(record->version, version);
    if (strcmp(record->version, version) != 0)
      WPT_TRACE_DETAIL("version [%s] cut to [%s]", version, record->version);

    char *hostname = nullptr;
    (void)parseChildValueFromSoapResponse("HOSTADDR", "NM", soapResponse, &hostname);
    if (hostname != nullptr && strlen(hostname) > wpt::fieldCapacity(record->hostname)) {
      WPT_TRACE_ERROR("host name [%s] is longer than [%d] characters", hostname,
                      static_cast<int>(wpt::fieldCapacity(record->hostname)));
      free(hostname);
      hostname = nullptr;
    }
    if (hostname == nullptr)
      getHostnameFromHostaddrResponse(table.cell(0, kHostaddr), &hostname);

    if (hostname != nullptr) {
      wpt::copyWhole(record->hostname, hostname);
      free(hostname);
      wpt::RequestText query;
      query.add("SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;")
          .addQuoted(record->hostname)
          .add("&lt;/NM&gt;*'");
      if (wpt::placeOsAgentQuery(query, pSelectRequest)) {
        m_currentQueryType = GET_MANAGED_OS_INFO;
        *sendSoapReq = 'Y';
        WPT_TRACE_DETAIL("GET_MANAGED_OS_INFO QUERY = [%s]", *pSelectRequest);
      } else {
        WPT_TRACE_ERROR("GET_MANAGED_OS_INFO query does not fit the request buffer");
        wpt::refuseStep(pSelectRequest, processed);
        status = wpt::kStepFailedStatus;
      }
    } else {
      WPT_TRACE_DETAIL("hostname returned NULL");
      wpt::refuseStep(pSelectRequest, processed);
      status = wpt::kStepFailedStatus;
    }
  }
  table.release();
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

/*
 * Reads the response to the query for the operating-system agent on the
 * managed system's host: the first row's node into the record's nodeId.
 * Returns the parser's status (0, or 5 when the hub cut the rowset) when
 * the node is stored; 6 with messageId "@S" when there is no agent; 8 with
 * "099E@S" when the response could not be read.  Failures store 'Y' in
 * processed.
 */
extern "C" int processGetManagedOSInfoQuery(const char *soapResponse, char **pSelectRequest,
                                            char *sendSoapReq, char *processed,
                                            const char *messageId) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetManagedOSInfoQuery");
  WPT_TRACE_DETAIL("SOAP RESPONSE = [%s]", soapResponse);
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_MANAGED_OS_INFO response");
    wpt::refuseStep(pSelectRequest, processed);
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
  }

  int status = 0;
  wpt::ParsedTable table(1);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == 0 || parseStatus == CLI_STATUS_ROW_LIMIT) {
    bool stored = false;
    if (table.rows() > 0) {
      stored = wpt::copyWhole(record->nodeId, table.cell(0, 0));
      if (!stored)
        WPT_TRACE_ERROR("node name [%s] is longer than [%d] characters", table.cell(0, 0),
                        static_cast<int>(wpt::fieldCapacity(record->nodeId)));
      table.release();
    }
    if (stored) {
      status = parseStatus;
    } else {
      WPT_TRACE_ERROR("NO OS AGENT RETURNED");
      *processed = 'Y';
      wpt::RequestText reference;
      reference.add(messageId).add("@S");
      if (wpt::leaveReference(reference, pSelectRequest)) {
        status = CLI_STATUS_NO_OS_AGENT;
      } else {
        WPT_TRACE_ERROR("message reference [%s] does not fit the request buffer", messageId);
        status = wpt::kStepFailedStatus;
      }
    }
  } else {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    wpt::refuseStep(pSelectRequest, processed);
    status = wpt::kStepFailedStatus;
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

/*
 * Answers in *pOnline whether the first row's cell at onlineColumn begins
 * with 'Y' (1) or not (0).  0 when answered; 8, with *pOnline 0, when the
 * response has no rows or could not be read, or when the columns named do
 * not describe a cell of the row (then no cell is read).  Touches neither
 * the buffer, the flags nor the record.
 */
extern "C" int isManagedSystemOnline(const char *soapResponse, int *pOnline, int columnCount,
                                     int onlineColumn) {
  WPT_TRACE_ENTRY("isManagedSystemOnline");
  WPT_TRACE_DETAIL("SOAP RESPONSE = [%s]", soapResponse);
  *pOnline = 0;
  if (columnCount < 1) {
    // No rowset has so few columns; the host is not asked to parse one.
    WPT_TRACE_ERROR("column count [%d] leaves no online column", columnCount);
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
  }

  int status = 0;
  wpt::ParsedTable table(columnCount);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == 0 && table.rows() > 0) {
    if (onlineColumn < 0 || onlineColumn >= columnCount) {
      WPT_TRACE_ERROR("online column [%d] is outside the [%d] columns", onlineColumn, columnCount);
      status = wpt::kStepFailedStatus;
    } else {
      *pOnline = table.cell(0, onlineColumn)[0] == 'Y' ? 1 : 0;
    }
  } else if (parseStatus == 0) {
    WPT_TRACE_ERROR("NO SYSTEMS RETURNED");
    status = wpt::kStepFailedStatus;
  } else {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    status = wpt::kStepFailedStatus;
  }
  table.release();
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}
