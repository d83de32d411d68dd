// Queries that a step hands to the host (see wptcliquery.h).
#include "wptcliquery.h"

#include <string.h>

#include "cli_host.h"
#include "wptclihub.h"
#include "wptclirefusal.h"
#include "wptcliutil.h"

namespace wpt {

bool placeOsAgentQuery(const RequestText &query, char **pSelectRequest) {
  if (query.commit(pSelectRequest)) {
    appendProductTypesQuery(kOsAgentProducts, pSelectRequest);
    // The append's outcome is read from the buffer: only text longer than the query alone shows
    // that the filter was added.
    if (strnlen(*pSelectRequest, WPT_REQUEST_BUFFER_CAPACITY) > query.length())
      return true;
  }
  // Overwrites the unfiltered query that commit may already have left in the buffer.
  setRequest(pSelectRequest, kStepFailedReference);
  return false;
}

RequestText nodesWhereQuery(const char *columns, const char *column, const char *value) {
  RequestText query;
  // Only value goes through addQuoted; columns and column enter the statement as they stand, so
  // they must be valid SQL names.
  query.add("SELECT ")
      .add(columns)
      .add(" FROM ")
      .add(kNodeStatusTable)
      .add(" WHERE ")
      .add(column)
      .add("='")
      .addQuoted(value)
      .add("'");
  return query;
}

RequestText nodesOnHostQuery(const char *columns, const char *hostname) {
  RequestText query;
  // The tags on both sides make the name match whole: "web1" does not find "web10".
  query.add("SELECT ")
      .add(columns)
      .add(" FROM ")
      .add(kNodeStatusTable)
      .add(" WHERE HOSTADDR LIKE '*&lt;NM&gt;")
      .addQuoted(hostname)
      .add("&lt;/NM&gt;*'");
  return query;
}

int sendPlacedQuery(const TraceScope &trace, bool placed, int32_t queryType, const char *queryName,
                    char **pSelectRequest, char *sendSoapReq, char *processed) {
  if (!placed) {
    WPT_TRACE_SCOPE_ERROR(trace, "%s query does not fit the request buffer", queryName);
    refuseStep(pSelectRequest, processed);
    return CLI_STATUS_FAILED;
  }
  // Set only once the query is placed, since listnodes starts a new cycle only while this is 0.
  m_currentQueryType = queryType;
  *sendSoapReq = 'Y';
  return CLI_STATUS_OK;
}

} // namespace wpt
