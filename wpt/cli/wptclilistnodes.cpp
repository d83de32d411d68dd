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
#include "wptclireqbuf.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptclilistnodes.cpp", "1.0");

extern "C" {
int32_t m_currentQueryType = 0;
AgentInfo *m_currentAgentInfo = nullptr;
}

namespace {

const char kNodeQuery[] =
    "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS WHERE NODE LIKE '*'";
// The product codes of the Windows, UNIX and Linux operating-system agents.
const char kOsAgentProducts[] = "HW,RJ,PV";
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

} // namespace

/*
 * The response step: parses the rowset into a table of four columns and
 * prints it under the column headings.  0 when printed; 0 with the
 * informational reference "002I@S@1@HP" in the buffer and 'Y' in processed
 * when there were no rows; 8 with "099E@S" when parsing or output failed.
 */
extern "C" int displayInfo(char **pSelectRequest, const char *soapResponse, char *processed) {
  WPT_TRACE_ENTRY("displayAgentInfo");
  int status = 0;
  int rowCount = 0;
  char **nodes = nullptr;

  char **keys = newColumnKeys();
  const int parsed =
      keys ? parseSoapResponseIntoArray(soapResponse, &rowCount, kColumns, &nodes) : 0;
  if (keys == nullptr) {
    WPT_TRACE_ERROR("no memory for the column keys");
    wpt::setRequest(pSelectRequest, "099E@S");
    status = 8;
    *processed = 'Y';
  } else if (parsed != 0) {
    WPT_TRACE_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
    wpt::setRequest(pSelectRequest, "099E@S");
    status = 8;
    *processed = 'Y';
  } else if (rowCount <= 0) {
    WPT_TRACE_DETAIL("no nodes were returned");
    // The user learns that the hub knows no such node; listnodes keeps an
    // informational reference when it clears the buffer.
    wpt::setRequest(pSelectRequest, "002I@S@1@HP");
    *processed = 'Y';
  } else {
    const int output = outputResourceData(&keys, kColumns, 1, 0, kResourceFile, &nodes, 1, rowCount);
    if (output != 0) {
      WPT_TRACE_ERROR("outputResourceData failed, retCode = [%d]", output);
      wpt::setRequest(pSelectRequest, "099E@S");
      status = 8;
      *processed = 'Y';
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
  int result = 0;

  if (*requestCount == 0 && m_currentQueryType == 0) {
    if (getUserAuthorization()) {
      wpt::setRequest(pSelectRequest, kNodeQuery);
      appendProductTypesQuery(kOsAgentProducts, pSelectRequest);
      *sendSoapReq = 'Y';
    } else {
      wpt::setRequest(pSelectRequest, "001E@S");
      *processed = 'Y';
      result = 2;
    }
  } else if (statusCode != 0) {
    WPT_TRACE_ERROR("STATUS CODE RETURNED = %d", statusCode);
    wpt::setRequest(pSelectRequest, "099E@S");
    result = 8;
    *processed = 'Y';
  } else {
    WPT_TRACE_DETAIL("GET_MANAGED_SYSTEMS RESPONSE = [%s]", soapResponse);
    result = displayInfo(pSelectRequest, soapResponse, processed);
    *processed = 'Y';
    free(m_currentAgentInfo);
    m_currentAgentInfo = nullptr;
  }

  // A finished command without error sends nothing more; only an
  // informational message is left for the host to show.
  if (*processed == 'Y' && result == 0) {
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
