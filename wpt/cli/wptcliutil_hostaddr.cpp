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
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptclitable.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_hostaddr.cpp", "1.0");

/*
 * Finds the text between the first "<NM>" and the first "</NM>" of hostaddr.
 * When there is one, *pHostname receives a malloc'd copy (the caller frees
 * it) and the record's hostname the name; otherwise *pHostname is left as it
 * was.  0, also when no name was found or the name does not fit the record;
 * 8 when there is no record.
 */
extern "C" int getHostnameFromHostaddrResponse(const char *hostaddr, char **pHostname) {
  WPT_TRACE_ENTRY("getHostnameFromHostaddrResponse");
  WPT_TRACE_DETAIL("hostaddr string = [%s]", hostaddr);
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the host name");
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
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
      WPT_TRACE_ERROR("no memory for a copy of the host name [%s]", nameText.get());
    } else {
      *pHostname = copy;
      wpt::copyWhole(record->hostname, copy);
      WPT_TRACE_DETAIL("Hostname = [%s]", copy);
    }
  }
  WPT_TRACE_EXIT_VALUE(0);
  return 0;
}

namespace {

// messageId "@S@2@" nodeId "@HP": the lookup failed for the record's node.
wpt::RequestText nodeReference(const char *messageId, const AgentInfo &record) {
  wpt::RequestText reference;
  reference.add(messageId).add("@S@2@").add(record.nodeId).add("@HP");
  return reference;
}

} // namespace

/*
 * Reads the response to the node host-address query into the record's
 * hostname: the NM child of HOSTADDR, or failing that the host address of
 * the first row.  0 when the name is stored; 9 when the response could not be
 * read for its child value; 8 when no name was found.  On failure the buffer
 * holds messageId "@S@2@" nodeId "@HP" and processed 'Y'.
 */
extern "C" int processGetNodeHostnameQuery(const char *soapResponse, char **pSelectRequest,
                                           char *sendSoapReq, char *processed,
                                           const char *messageId) {
  (void)sendSoapReq;
  WPT_TRACE_ENTRY("processGetNodeHostnameQuery");
  WPT_TRACE_DETAIL("GET_NODE_HOSTNAME QUERY RESPONSE = [%s]", soapResponse);
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_NODE_HOSTNAME response");
    wpt::refuseStep(pSelectRequest, processed);
    WPT_TRACE_EXIT_VALUE(wpt::kStepFailedStatus);
    return wpt::kStepFailedStatus;
  }

  // Ends the command with the node's failure reference, or with "099E@S"
  // and 8 when the reference would not fit.
  const auto fail = [&](int failureStatus) {
    *processed = 'Y';
    if (wpt::leaveReference(nodeReference(messageId, *record), pSelectRequest))
      return failureStatus;
    WPT_TRACE_ERROR("message reference [%s] for node [%s] does not fit the request buffer",
                    messageId, record->nodeId);
    return wpt::kStepFailedStatus;
  };

  int status = 0;
  char *hostname = nullptr;
  const int childStatus =
      parseChildValueFromSoapResponse("HOSTADDR", "NM", soapResponse, &hostname);
  if (childStatus != 0) {
    WPT_TRACE_ERROR("parseChildValueFromSoapResponse failed, rc=%d", childStatus);
    free(hostname);
    status = fail(9);
    WPT_TRACE_EXIT_VALUE(status);
    return status;
  }

  if (hostname != nullptr && strlen(hostname) > wpt::fieldCapacity(record->hostname)) {
    WPT_TRACE_ERROR("host name [%s] is longer than [%d] characters", hostname,
                    static_cast<int>(wpt::fieldCapacity(record->hostname)));
    free(hostname);
    hostname = nullptr;
  }

  if (hostname == nullptr) {
    wpt::ParsedTable table(1);
    const int parseStatus = table.parse(soapResponse);
    if (parseStatus == 0 && table.rows() > 0) {
      getHostnameFromHostaddrResponse(table.cell(0, 0), &hostname);
      if (hostname == nullptr)
        WPT_TRACE_ERROR("parsed host name returned NULL");
    } else if (parseStatus == 0) {
      WPT_TRACE_ERROR("parseSoapResponseIntoArray returned 0 rows");
    } else {
      WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parseStatus);
    }
    table.release();
  }

  if (hostname != nullptr) {
    wpt::copyWhole(record->hostname, hostname);
    free(hostname);
  } else {
    WPT_TRACE_DETAIL("hostname returned NULL");
    status = fail(wpt::kStepFailedStatus);
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}
