/*
 * Query builders: the SELECT texts by which the deployment commands learn a
 * target's facts from the hub.
 *
 * Each builder replaces the request buffer's contents with its text and,
 * except the deployment-status query, records the query now outstanding in
 * m_currentQueryType and asks the host to send it.  Values between single
 * quotes have their quotes doubled and the XML specials escaped (the host
 * places the text into the SOAP request as it stands); the NM tags of the
 * host-address patterns are written as entities for the same reason.
 *
 * A text is sent whole or not at all.  When a text would not fit the buffer,
 * or the record it needs is missing, the buffer holds the general failure
 * reference instead, the query state and sendSoapReq stay as they were, and
 * 'Y' goes into processed where the builder is handed that flag.  What each
 * builder writes is told where it is declared (wptcliutil.h).
 */
#include <string.h>

#include "cli_host.h"
#include "wpt_string.h"
#include "wptclihub.h"
#include "wptclimessages.h"
#include "wptcliquery.h"
#include "wptclirecord.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_builders.cpp", "1.0");

namespace {

// The command value stands in the text without quotes, so only an integer
// the hub can read as one is placed: an optional minus and 1 to 18 digits
// (any such value fits a signed 64-bit integer).
bool isDecimalInteger(const char *text) {
  const char *digits = text[0] == '-' ? text + 1 : text;
  size_t count = 0;
  for (const char *p = digits; *p != '\0'; ++p, ++count)
    if (*p < '0' || *p > '9' || count == 18)
      return false;
  return count > 0;
}

// The user holds no session the hub accepts: the command ends before
// anything is asked of the hub.
int notAuthorised(char **pSelectRequest, char *processed) {
  wpt::setRequest(pSelectRequest, wpt::kNotAuthorisedReference);
  *processed = 'Y';
  return CLI_STATUS_NOT_AUTHORISED;
}

// The record for a builder that asks for the user's authorisation first.
// Null, with the step ended and its status in status, when the user is not
// authorised or there is no record.
const AgentInfo *authorisedRecord(const wpt::TraceScope &trace, const char *purpose,
                                  char **pSelectRequest, char *processed, int &status) {
  if (!getUserAuthorization()) {
    status = notAuthorised(pSelectRequest, processed);
    return nullptr;
  }
  const AgentInfo *record = wpt::currentRecord(trace, purpose, pSelectRequest, processed);
  if (record == nullptr)
    status = CLI_STATUS_FAILED;
  return record;
}

} // namespace

extern "C" void createDeployTableQuery(char **pSelectRequest, const char *commandValue) {
  WPT_TRACE_ENTRY("createDeployTableQuery");
  const AgentInfo *record =
      wpt::currentRecord(WPT_TRACE_SCOPE, "for the deployment status query", pSelectRequest);
  if (record == nullptr) {
    WPT_TRACE_EXIT();
    return;
  }
  if (commandValue == nullptr || !isDecimalInteger(commandValue)) {
    WPT_TRACE_ERROR("command value [%s] is not a decimal integer",
                    commandValue != nullptr ? commandValue : "(null)");
    wpt::refuseStep(pSelectRequest, nullptr);
    WPT_TRACE_EXIT();
    return;
  }
  wpt::RequestText query;
  query.add("SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM ")
      .add(wpt::kDeploymentTable)
      .add(" WHERE TARGETMSN = '")
      .addQuoted(record->managedSystemName)
      .add("' AND NODEID = '")
      .addQuoted(record->nodeId)
      .add("' AND PRODUCT = '")
      .addQuoted(record->productCode)
      .add("' AND COMMAND = ")
      .add(commandValue);
  if (!query.commit(pSelectRequest)) {
    WPT_TRACE_ERROR("deployment status query does not fit the request buffer");
    wpt::refuseStep(pSelectRequest, nullptr);
  }
  WPT_TRACE_EXIT();
}

extern "C" int setupGetNodeHostnameQuery(char **pSelectRequest, char *sendSoapReq,
                                         char *processed) {
  WPT_TRACE_ENTRY("setupGetNodeHostnameQuery");
  int status = CLI_STATUS_OK;
  if (const AgentInfo *record = authorisedRecord(WPT_TRACE_SCOPE, "for the GET_NODE_HOSTNAME query",
                                                 pSelectRequest, processed, status)) {
    const wpt::RequestText query = wpt::nodesWhereQuery("HOSTADDR", "NODE", record->nodeId);
    status = wpt::sendPlacedQuery(WPT_TRACE_SCOPE, wpt::placeOsAgentQuery(query, pSelectRequest),
                                  GET_NODE_HOSTNAME, "GET_NODE_HOSTNAME", pSelectRequest,
                                  sendSoapReq, processed);
  }
  WPT_TRACE_DETAIL("GET_NODE_HOSTNAME QUERY = [%s]", *pSelectRequest);
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

extern "C" int setupGetManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq,
                                              char *processed) {
  WPT_TRACE_ENTRY("setupGetManagedSystemInfoQuery");
  int status = CLI_STATUS_OK;
  if (const AgentInfo *record =
          authorisedRecord(WPT_TRACE_SCOPE, "for the GET_MANAGED_SYSTEM_INFO query", pSelectRequest,
                           processed, status)) {
    const wpt::RequestText query = wpt::nodesWhereQuery(
        "PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED", "NODE", record->managedSystemName);
    status =
        wpt::sendPlacedQuery(WPT_TRACE_SCOPE, query.commit(pSelectRequest), GET_MANAGED_SYSTEM_INFO,
                             "GET_MANAGED_SYSTEM_INFO", pSelectRequest, sendSoapReq, processed);
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

extern "C" void setupGetAgentManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq) {
  WPT_TRACE_ENTRY("setupGetAgentManagedSystemInfoQuery");
  const AgentInfo *record = wpt::currentRecord(
      WPT_TRACE_SCOPE, "for the GET_AGENT_MANAGED_SYSTEM_INFO query", pSelectRequest);
  if (record == nullptr) {
    WPT_TRACE_EXIT();
    return;
  }
  WPT::String product(record->productCode);
  product.toUpper();
  const WPT::CharStar productText = product.c_str();

  wpt::RequestText query = wpt::nodesOnHostQuery("NODE, Q7ONLINE, VERSION", record->hostname);
  query.add(" AND PRODUCT = '").addQuoted(productText).add("'");
  if (wpt::sendPlacedQuery(WPT_TRACE_SCOPE, query.commit(pSelectRequest),
                           GET_AGENT_MANAGED_SYSTEM_INFO, "GET_AGENT_MANAGED_SYSTEM_INFO",
                           pSelectRequest, sendSoapReq, nullptr) == CLI_STATUS_OK)
    WPT_TRACE_DETAIL("GET_AGENT_MANAGED_SYSTEM_INFO QUERY = [%s]", *pSelectRequest);
  WPT_TRACE_EXIT();
}

// Needs no record: the agent node is the caller's.
extern "C" void setupGetSystemsManagedByAgent(char **pSelectRequest, char *sendSoapReq,
                                              const char *agentNode) {
  WPT_TRACE_ENTRY("setupGetSystemsManagedByAgent");
  const wpt::RequestText query = wpt::nodesWhereQuery("NODE", "THRUNODE", agentNode);
  wpt::sendPlacedQuery(WPT_TRACE_SCOPE, query.commit(pSelectRequest), GET_SYSTEMS_MANAGED_BY_AGENT,
                       "GET_SYSTEMS_MANAGED_BY_AGENT", pSelectRequest, sendSoapReq, nullptr);
  WPT_TRACE_EXIT();
}
