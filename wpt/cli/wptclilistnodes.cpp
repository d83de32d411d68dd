/*
 * The node listing command: lists the nodes of the operating-system agents
 * that the hub knows, with product code, version and online state.
 *
 * The host drives it as a request cycle.  The first call hands back the node
 * SELECT (or "001E@S" when the user is not authorised); the host sends it
 * and calls again with the response and the exchange's status; that call
 * prints the table through the host's resource-driven output.  The step is
 * chosen from the request count, the status and the module's query state
 * alone, so the command keeps no state of its own between calls.
 *
 * This file also defines the module globals that the utility module works
 * with.
 */
#include <stdlib.h>
#include <string.h>

#include "cli_host.h"
#include "wptclihub.h"
#include "wptclimessages.h"
#include "wptcliquery.h"
#include "wptclirefusal.h"
#include "wptclireqbuf.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptclilistnodes.cpp", "1.0");

extern "C" {
int32_t m_currentQueryType = 0;
AgentInfo *m_currentAgentInfo = nullptr;
}

namespace {

const char kResourceFile[] = "gxcsystemsUsg.xml";
const int kColumns = 4;
// Headings of NODE, PRODUCT, VERSION and Q7ONLINE in the resource file.
const char *const kColumnKeys[kColumns] = {"001U", "002U", "003U", "008U"};

// The column-key table, a values table of one row; null when out of memory.
char **newColumnKeys() {
  char **keys = static_cast<char **>(calloc(kColumns, sizeof(char *)));
  if (keys == nullptr)
    return nullptr;
  for (int i = 0; i < kColumns; ++i) {
    keys[i] = static_cast<char *>(malloc(5));
    if (keys[i] == nullptr) {
      for (int j = 0; j < i; ++j)
        free(keys[j]);
      free(keys);
      return nullptr;
    }
    memcpy(keys[i], kColumnKeys[i], 5);
  }
  return keys;
}

// Every node of the hub; narrowed to the operating-system agents when placed.
wpt::RequestText nodeQuery() {
  wpt::RequestText query;
  query.add("SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM ")
      .add(wpt::kNodeStatusTable)
      .add(" WHERE NODE LIKE '*'");
  return query;
}

// The step cannot go on: the general failure reference, and the command ends.
int failStep(char **pSelectRequest, char *processed) {
  wpt::refuseStep(pSelectRequest, processed);
  return CLI_STATUS_FAILED;
}

} // namespace

/*
 * The response step: parses the rowset into a table of four columns and
 * prints it under the column headings.  0 when printed; 0 with the
 * informational reference "002I@S@1@HP" in the buffer and 'Y' in processed
 * when there were no rows; 8 with the general failure reference when parsing
 * or output failed.
 */
extern "C" int displayInfo(char **pSelectRequest, const char *soapResponse, char *processed) {
  WPT_TRACE_ENTRY("displayAgentInfo");
  int status = CLI_STATUS_OK;
  int rowCount = 0;
  char **nodes = nullptr;

  char **keys = newColumnKeys();
  const int parsed =
      keys ? parseSoapResponseIntoArray(soapResponse, &rowCount, kColumns, &nodes) : 0;
  if (keys == nullptr) {
    WPT_TRACE_ERROR("no memory for the column keys");
    status = failStep(pSelectRequest, processed);
  } else if (parsed != CLI_STATUS_OK) {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
    status = failStep(pSelectRequest, processed);
  } else if (rowCount <= 0) {
    WPT_TRACE_DETAIL("no nodes were returned");
    // The user learns that the hub knows no such node; listnodes keeps an
    // informational reference when it clears the buffer.
    wpt::setRequest(pSelectRequest, wpt::kNoNodesReference);
    *processed = 'Y';
  } else {
    const int output =
        outputResourceData(&keys, kColumns, 1, 0, kResourceFile, &nodes, 1, rowCount);
    if (output != 0) {
      WPT_TRACE_ERROR("outputResourceData failed, retCode = [%d]", output);
      status = failStep(pSelectRequest, processed);
    }
  }

  WPT_TRACE_ERROR("freeing memory");
  deleteValuesArray(keys, kColumns);
  if (rowCount > 0)
    deleteValuesArray(nodes, rowCount * kColumns);
  WPT_TRACE_EXIT_VALUE(status);
  return status;
}

/*
 * The command entry: one step of the request cycle per call (see above).
 */
extern "C" int listnodes(int argc, char **argv, char **pSelectRequest, const char *soapResponse,
                         int statusCode, int *requestCount, char *processed, char *sendSoapReq) {
  (void)argc;
  (void)argv;
  WPT_TRACE_ENTRY("listnodes");
  (*pSelectRequest)[0] = '\0';
  int result = CLI_STATUS_OK;

  if (*requestCount == 0 && m_currentQueryType == 0) {
    if (!getUserAuthorization()) {
      wpt::setRequest(pSelectRequest, wpt::kNotAuthorisedReference);
      *processed = 'Y';
      result = CLI_STATUS_NOT_AUTHORISED;
    } else if (wpt::placeOsAgentQuery(nodeQuery(), pSelectRequest)) {
      *sendSoapReq = 'Y';
    } else {
      // Out of reach with the host's buffer; an unfiltered query is never sent.
      WPT_TRACE_ERROR("node query does not fit the request buffer");
      result = failStep(pSelectRequest, processed);
    }
  } else if (statusCode != 0) {
    WPT_TRACE_ERROR("STATUS CODE RETURNED = %d", statusCode);
    result = failStep(pSelectRequest, processed);
  } else {
    WPT_TRACE_DETAIL("GET_MANAGED_SYSTEMS RESPONSE = [%s]", soapResponse);
    result = displayInfo(pSelectRequest, soapResponse, processed);
    *processed = 'Y';
    free(m_currentAgentInfo);
    m_currentAgentInfo = nullptr;
  }

  // A finished command without error sends nothing more; only an
  // informational message is left for the host to show.
  if (*processed == 'Y' && result == CLI_STATUS_OK) {
    *sendSoapReq = 'N';
    if (!wpt::isInformationalReference(*pSelectRequest))
      (*pSelectRequest)[0] = '\0';
  }

  WPT_TRACE_DETAIL("current request=[%d]", m_currentQueryType);
  WPT_TRACE_DETAIL("processed=[%c]", *processed);
  WPT_TRACE_DETAIL("sendSoapReq=[%c]", *sendSoapReq);
  if (pSelectRequest != nullptr && **pSelectRequest != '\0')
    WPT_TRACE_DETAIL("pSelectRequest=[%s]", *pSelectRequest);
  WPT_TRACE_EXIT_VALUE(result);
  return result;
}
