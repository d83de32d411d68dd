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
 * or the record it needs is missing, the buffer holds "099E@S" instead, the
 * query state and sendSoapReq stay as they were, and 'Y' goes into processed
 * where the builder is handed that flag.
 */
#include <string.h>

#include "cli_host.h"
#include "wpt_string.h"
#include "wptcliquery.h"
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

} // namespace

/*
 * The deployment table's result columns for one command code on the record's
 * target.  Sends nothing itself and leaves the flags and the query state
 * alone; the caller sends the text and reads the rows.
 */
extern "C" void createDeployTableQuery(char **pSelectRequest, const char *commandValue) {
  WPT_TRACE_ENTRY("createDeployTableQuery");
  const AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the deployment status query");
    wpt::refuseStep(pSelectRequest, nullptr);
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
  query.add("SELECT GTRANSID, RETVAL, RETMSGID, RETMSGPARM FROM WPT.WPTDPLY WHERE ")
      .add("TARGETMSN = '")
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

/*
 * The host address of the record's operating-system agent node, narrowed to
 * the operating-system agents.  0 when the query is ready; 2 with "001E@S"
 * when the user is not authorised; 8 with "099E@S" when the query cannot be
 * built.
 */
extern "C" int setupGetNodeHostnameQuery(char **pSelectRequest, char *sendSoapReq,
                                         char *processed) {
  WPT_TRACE_ENTRY("setupGetNodeHostnameQuery");
  int status = 0;
  const AgentInfo *record = m_currentAgentInfo;
  if (!getUserAuthorization()) {
    wpt::setRequest(pSelectRequest, "001E@S");
    *processed = 'Y';
    status = 2;
  } else if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_NODE_HOSTNAME query");
    wpt::refuseStep(pSelectRequest, processed);
    status = wpt::kStepFailedStatus;
  } else {
    wpt::RequestText query;
    query.add("SELECT HOSTADDR FROM Q7SRV.INODESTS")
        .add(" WHERE NODE='")
        .addQuoted(record->nodeId)
        .add("'");
    if (wpt::placeOsAgentQuery(query, pSelectRequest)) {
      m_currentQueryType = GET_NODE_HOSTNAME;
      *sendSoapReq = 'Y';
    } else {
      WPT_TRACE_ERROR("GET_NODE_HOSTNAME query does not fit the request buffer");
      wpt::refuseStep(pSelectRequest, processed);
      status = wpt::kStepFailedStatus;
    }
  }
  WPT_TRACE_DETAIL("GET_NODE_HOSTNAME QUERY = [%s]", *pSelectRequest);
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

/*
 * Product, host address, online state, version and reserved text of the
 * record's managed system.  Statuses as setupGetNodeHostnameQuery.
 */
extern "C" int setupGetManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq,
                                              char *processed) {
  WPT_TRACE_ENTRY("setupGetManagedSystemInfoQuery");
  int status = 0;
  const AgentInfo *record = m_currentAgentInfo;
  if (!getUserAuthorization()) {
    wpt::setRequest(pSelectRequest, "001E@S");
    *processed = 'Y';
    status = 2;
  } else if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_MANAGED_SYSTEM_INFO query");
    wpt::refuseStep(pSelectRequest, processed);
    status = wpt::kStepFailedStatus;
  } else {
    wpt::RequestText query;
    query.add("SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS")
        .add(" WHERE NODE='")
        .addQuoted(record->managedSystemName)
        .add("'");
    if (query.commit(pSelectRequest)) {
      m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
      *sendSoapReq = 'Y';
    } else {
      WPT_TRACE_ERROR("GET_MANAGED_SYSTEM_INFO query does not fit the request buffer");
      wpt::refuseStep(pSelectRequest, processed);
      status = wpt::kStepFailedStatus;
    }
  }
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

/*
 * The agents of the record's product on the record's host.  The product code
 * is compared in upper case; the record keeps its own.  Without a record, or
 * when the text would not fit, the buffer holds "099E@S" and nothing is
 * sent.
 */
extern "C" void setupGetAgentManagedSystemInfoQuery(char **pSelectRequest, char *sendSoapReq) {
  WPT_TRACE_ENTRY("setupGetAgentManagedSystemInfoQuery");
  const AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_ERROR("no agent information record for the GET_AGENT_MANAGED_SYSTEM_INFO query");
    wpt::refuseStep(pSelectRequest, nullptr);
    WPT_TRACE_EXIT();
    return;
  }
  WPT::String product(record->productCode);
  product.toUpper();
  const WPT::CharStar productText = product.c_str();

  wpt::RequestText query;
  query
      .add("SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
           "'*&lt;NM&gt;")
      .addQuoted(record->hostname)
      .add("&lt;/NM&gt;*'")
      .add(" AND PRODUCT = '")
      .addQuoted(productText)
      .add("'");
  if (query.commit(pSelectRequest)) {
    m_currentQueryType = GET_AGENT_MANAGED_SYSTEM_INFO;
    WPT_TRACE_DETAIL("GET_AGENT_MANAGED_SYSTEM_INFO QUERY = [%s]", *pSelectRequest);
    *sendSoapReq = 'Y';
  } else {
    WPT_TRACE_ERROR("GET_AGENT_MANAGED_SYSTEM_INFO query does not fit the request buffer");
    wpt::refuseStep(pSelectRequest, nullptr);
  }
  WPT_TRACE_EXIT();
}

/*
 * The managed systems that report through agentNode.  Needs no record.  When
 * the text would not fit, the buffer holds "099E@S" and nothing is sent.
 */
extern "C" void setupGetSystemsManagedByAgent(char **pSelectRequest, char *sendSoapReq,
                                              const char *agentNode) {
  WPT_TRACE_ENTRY("setupGetSystemsManagedByAgent");
  wpt::RequestText query;
  query.add("SELECT NODE FROM Q7SRV.INODESTS")
      .add(" WHERE THRUNODE='")
      .addQuoted(agentNode)
      .add("'");
  if (query.commit(pSelectRequest)) {
    m_currentQueryType = GET_SYSTEMS_MANAGED_BY_AGENT;
    *sendSoapReq = 'Y';
  } else {
    WPT_TRACE_ERROR("GET_SYSTEMS_MANAGED_BY_AGENT query does not fit the request buffer");
    wpt::refuseStep(pSelectRequest, nullptr);
  }
  WPT_TRACE_EXIT();
}
