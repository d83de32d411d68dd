/*
 * Node host name lookup: the host's name cut out of a hub host address, and
 * the response to the node host-address query.
 *
 * A host address carries the host's name in its NM element.  A name longer
 * than the record's host name field is refused as if there were none: a cut
 * name would name another host in the next query.
 */
#include <stdlib.h>
#include <string.h>

#include "cli_host.h"
#include "wpt_string.h"
#include "wptclifields.h"
#include "wptclihostname.h"
#include "wptclimessages.h"
#include "wptclirecord.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_hostaddr.cpp", "1.0");

extern "C" int getHostnameFromHostaddrResponse(const char *hostaddr, char **pHostname) {
  WPT_TRACE_ENTRY("getHostnameFromHostaddrResponse");
  WPT_TRACE_DETAIL("hostaddr string = [%s]", hostaddr);
  AgentInfo *record = wpt::currentRecord(WPT_TRACE_SCOPE, "for the host name");
  if (record == nullptr) {
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  const WPT::String address(hostaddr);
  const unsigned start = address.find(WPT::String("<NM>"), 0);
  const unsigned end = address.find(WPT::String("</NM>"), 0);
  if (start != WPT::String::npos && end != WPT::String::npos && end > start) {
    const unsigned nameStart = start + 4;
    const WPT::String name = address.substr(nameStart, end - nameStart);
    const WPT::CharStar nameText = name.c_str();
    if (name.length() > wpt::fieldCapacity(record->hostname)) {
      WPT_TRACE_ERROR("host name [%s] is longer than [%d] characters", nameText.get(),
                      static_cast<int>(wpt::fieldCapacity(record->hostname)));
    } else if (char *copy = strdup(nameText); copy == nullptr) {
      // No copy to hand back is no host name: the caller goes on as for an
      // address without one (processGetNodeHostnameQuery ends the command
      // with its failure reference), and this record tells the two apart.
      WPT_TRACE_ERROR("no memory for a copy of the host name [%s]", nameText.get());
    } else {
      *pHostname = copy;
      wpt::copyWhole(record->hostname, copy);
      WPT_TRACE_DETAIL("Hostname = [%s]", copy);
    }
  }
  WPT_TRACE_EXIT_VALUE(CLI_STATUS_OK);
  return CLI_STATUS_OK;
}

namespace wpt {

int childHostname(const TraceScope &trace, const char *soapResponse, char **pHostname) {
  char *hostname = nullptr;
  const int status = parseChildValueFromSoapResponse("HOSTADDR", "NM", soapResponse, &hostname);
  const size_t capacity = sizeof(AgentInfo::hostname) - 1;
  if (hostname != nullptr && strlen(hostname) > capacity) {
    WPT_TRACE_SCOPE_ERROR(trace, "host name [%s] is longer than [%d] characters", hostname,
                          static_cast<int>(capacity));
    free(hostname);
    hostname = nullptr;
  }
  *pHostname = hostname;
  return status;
}

} // namespace wpt

namespace {

// The host name in the host address of the response's first row, for a
// response whose HOSTADDR has no NM child: a malloc'd copy, or null with an
// error record in the step's trace that says why.
char *hostnameOfFirstRow(const wpt::TraceScope &trace, const char *soapResponse) {
  char *hostname = nullptr;
  wpt::ParsedTable table(1);
  const int parseStatus = table.parse(soapResponse);
  if (parseStatus == CLI_STATUS_OK && table.rows() > 0) {
    getHostnameFromHostaddrResponse(table.cell(0, 0), &hostname);
    if (hostname == nullptr)
      WPT_TRACE_SCOPE_ERROR(trace, "parsed host name returned NULL");
  } else if (parseStatus == CLI_STATUS_OK) {
    WPT_TRACE_SCOPE_ERROR(trace, "parseSoapResponseIntoArray returned 0 rows");
  } else {
    WPT_TRACE_SCOPE_ERROR(trace, "parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
  }
  table.release();
  return hostname;
}

} // namespace

extern "C" int processGetNodeHostnameQuery(const char *soapResponse, char **pSelectRequest,
                                           char *sendSoapReq, char *processed,
                                           const char *messageId) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetNodeHostnameQuery");
  WPT_TRACE_DETAIL("GET_NODE_HOSTNAME QUERY RESPONSE = [%s]", soapResponse);
  AgentInfo *record = wpt::currentRecord(WPT_TRACE_SCOPE, "for the GET_NODE_HOSTNAME response",
                                         pSelectRequest, processed);
  if (record == nullptr) {
    WPT_TRACE_EXIT_VALUE(CLI_STATUS_FAILED);
    return CLI_STATUS_FAILED;
  }

  // Ends the command with the node's failure reference (messageId, the node
  // as insert), or with the general failure reference when it would not fit.
  const auto fail = [&](int failureStatus) {
    *processed = 'Y';
    if (wpt::leaveReference(wpt::messageReference(messageId, record->nodeId), pSelectRequest))
      return failureStatus;
    WPT_TRACE_ERROR("message reference [%s] for node [%s] does not fit the request buffer",
                    messageId, record->nodeId);
    return static_cast<int>(CLI_STATUS_FAILED);
  };

  int status = CLI_STATUS_OK;
  char *hostname = nullptr;
  const int childStatus = wpt::childHostname(WPT_TRACE_SCOPE, soapResponse, &hostname);
  if (childStatus != CLI_STATUS_OK) {
    WPT_TRACE_ERROR("parseChildValueFromSoapResponse failed, rc=%d", childStatus);
    free(hostname);
    status = fail(CLI_STATUS_NOT_FOUND);
    WPT_TRACE_EXIT_VALUE(status);
    return status;
  }

  if (hostname == nullptr)
    hostname = hostnameOfFirstRow(WPT_TRACE_SCOPE, soapResponse);

  if (hostname != nullptr) {
    wpt::copyWhole(record->hostname, hostname);
    free(hostname);
  } else {
    WPT_TRACE_DETAIL("hostname returned NULL");
    status = fail(CLI_STATUS_FAILED);
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}
