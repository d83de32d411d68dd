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
#include "wptclihostname.h"
#include "wptclimessages.h"
#include "wptcliquery.h"
#include "wptclirecord.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_msysinfo.cpp", "1.0");

namespace {

// Columns of the managed-system response, in the order of its SELECT list.
enum { kProduct, kHostaddr, kOnline, kVersion, kReserved, kManagedSystemColumns };

// Copies the product code, online flag and version of the managed system's
// first row into the record; false, and nothing copied, when the product
// code does not fit the record.
bool storeSystemFacts(const wpt::TraceScope &trace, const wpt::ParsedTable &table,
                      AgentInfo &record) {
  if (!wpt::copyWhole(record.productCode, table.cell(0, kProduct))) {
    WPT_TRACE_SCOPE_ERROR(trace, "product code [%s] is longer than [%d] characters",
                          table.cell(0, kProduct),
                          static_cast<int>(wpt::fieldCapacity(record.productCode)));
    return false;
  }
  wpt::storeOnlineAndVersion(trace, record, table.cell(0, kOnline), table.cell(0, kVersion));
  return true;
}

// The host name of the managed system's first row: the NM child of its
// HOSTADDR (whether the child-value parse failed is not asked, only
// whether a name came back), or failing that the NM element of the row's
// host address.  A malloc'd copy, or null.
char *hostnameOfFirstRow(const wpt::TraceScope &trace, const char *soapResponse,
                         const wpt::ParsedTable &table) {
  char *hostname = nullptr;
  (void)wpt::childHostname(trace, soapResponse, &hostname);
  if (hostname == nullptr)
    getHostnameFromHostaddrResponse(table.cell(0, kHostaddr), &hostname);
  return hostname;
}

} // namespace

extern "C" int processGetManagedSystemInfoQuery(const char *soapResponse, char **pSelectRequest,
                                                char *sendSoapReq, char *processed) {
  WPT_TRACE_ENTRY("processGetManagedSystemInfoQuery");
  WPT_TRACE_DETAIL("GET_MANAGED_SYSTEM_INFO QUERY RESPONSE = [%s]", soapResponse);
  AgentInfo *record = wpt::currentRecord(
      WPT_TRACE_SCOPE, "for the GET_MANAGED_SYSTEM_INFO response", pSelectRequest, processed);
  if (record == nullptr) {
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  // Ends the command: the record's managed system was not found.
  const auto notFound = [&]() {
    *processed = 'Y';
    if (wpt::leaveReference(
            wpt::messageReference(wpt::kManagedSystemNotFoundMessage, record->managedSystemName),
            pSelectRequest))
      return static_cast<int>(CLI_STATUS_NOT_FOUND);
    WPT_TRACE_ERROR("not-found reference for [%s] does not fit the request buffer",
                    record->managedSystemName);
    return static_cast<int>(CLI_STATUS_FAILED);
  };

  int status = CLI_STATUS_OK;
  wpt::ParsedTable table(kManagedSystemColumns);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus != CLI_STATUS_OK) {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    status = notFound();
  } else if (table.rows() == 0) {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray returned 0 rows");
    status = notFound();
  } else if (!storeSystemFacts(WPT_TRACE_SCOPE, table, *record)) {
    status = notFound();
  } else if (char *hostname = hostnameOfFirstRow(WPT_TRACE_SCOPE, soapResponse, table)) {
    wpt::copyWhole(record->hostname, hostname);
    free(hostname);
    const wpt::RequestText query = wpt::nodesOnHostQuery("NODE", record->hostname);
    status = wpt::sendPlacedQuery(WPT_TRACE_SCOPE, wpt::placeOsAgentQuery(query, pSelectRequest),
                                  GET_MANAGED_OS_INFO, "GET_MANAGED_OS_INFO", pSelectRequest,
                                  sendSoapReq, processed);
    if (status == CLI_STATUS_OK)
      WPT_TRACE_DETAIL("GET_MANAGED_OS_INFO QUERY = [%s]", *pSelectRequest);
  } else {
    WPT_TRACE_DETAIL("hostname returned NULL");
    wpt::refuseStep(pSelectRequest, processed);
    status = CLI_STATUS_FAILED;
  }
  table.release();
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

extern "C" int processGetManagedOSInfoQuery(const char *soapResponse, char **pSelectRequest,
                                            char *sendSoapReq, char *processed,
                                            const char *messageId) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetManagedOSInfoQuery");
  WPT_TRACE_DETAIL("SOAP RESPONSE = [%s]", soapResponse);
  AgentInfo *record = wpt::currentRecord(WPT_TRACE_SCOPE, "for the GET_MANAGED_OS_INFO response",
                                         pSelectRequest, processed);
  if (record == nullptr) {
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  int status = CLI_STATUS_OK;
  wpt::ParsedTable table(1);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == CLI_STATUS_OK || parseStatus == CLI_STATUS_ROW_LIMIT) {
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
      if (wpt::leaveReference(wpt::messageReference(messageId), pSelectRequest)) {
        status = CLI_STATUS_NO_OS_AGENT;
      } else {
        WPT_TRACE_ERROR("message reference [%s] does not fit the request buffer", messageId);
        status = CLI_STATUS_FAILED;
      }
    }
  } else {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    wpt::refuseStep(pSelectRequest, processed);
    status = CLI_STATUS_FAILED;
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

extern "C" int isManagedSystemOnline(const char *soapResponse, int *pOnline, int columnCount,
                                     int onlineColumn) {
  WPT_TRACE_ENTRY("isManagedSystemOnline");
  WPT_TRACE_DETAIL("SOAP RESPONSE = [%s]", soapResponse);
  *pOnline = 0;
  if (columnCount < 1) {
    // No rowset has so few columns; the host is not asked to parse one.
    WPT_TRACE_ERROR("column count [%d] leaves no online column", columnCount);
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  int status = CLI_STATUS_OK;
  wpt::ParsedTable table(columnCount);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == CLI_STATUS_OK && table.rows() > 0) {
    if (onlineColumn < 0 || onlineColumn >= columnCount) {
      WPT_TRACE_ERROR("online column [%d] is outside the [%d] columns", onlineColumn, columnCount);
      status = CLI_STATUS_FAILED;
    } else {
      *pOnline = table.cell(0, onlineColumn)[0] == 'Y' ? 1 : 0;
    }
  } else if (parseStatus == CLI_STATUS_OK) {
    WPT_TRACE_ERROR("NO SYSTEMS RETURNED");
    status = CLI_STATUS_FAILED;
  } else {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    status = CLI_STATUS_FAILED;
  }
  table.release();
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}
