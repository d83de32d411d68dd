/*
 * Queries that a step of the utility module hands to the host: narrowed to
 * the nodes of the operating-system agents where the step asks for them,
 * and recorded as the module's outstanding query once placed.
 */
#ifndef WPT_CLI_WPTCLIQUERY_H
#define WPT_CLI_WPTCLIQUERY_H

#include <stdint.h>

#include "wptclireqbuf.h"
#include "wpttrace.h"

namespace wpt {

// The product codes of the Windows, UNIX and Linux operating-system agents.
inline constexpr char kOsAgentProducts[] = "HW,RJ,PV";

// Places the query in the request buffer and appends the product filter for
// the operating-system agents.  When the query overflowed, or the filter was
// not appended (it appends nothing when it would not fit, and an unfiltered
// query would ask for every node), the buffer holds the general failure
// reference instead and the answer is false; the caller ends the command.
bool placeOsAgentQuery(const RequestText &query, char **pSelectRequest);

// SELECT columns FROM Q7SRV.INODESTS WHERE column='value': the nodes whose
// column holds the value, quoted.
RequestText nodesWhereQuery(const char *columns, const char *column, const char *value);

// SELECT columns FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE
// '*<NM>hostname</NM>*': the nodes on one host, the NM tags written as
// entities and the name quoted, since the host places the text into the SOAP
// request as it stands.
RequestText nodesOnHostQuery(const char *columns, const char *hostname);

// The tail of every step that asks the hub: a query the step has placed in
// the buffer becomes the outstanding one (queryType into
// m_currentQueryType) and 'Y' goes into sendSoapReq.  A query that could
// not be placed refuses the step instead (processed may be null), with the
// error record "<queryName> query does not fit the request buffer" in the
// step's trace; the query state and sendSoapReq stay as they were.
// CLI_STATUS_OK or CLI_STATUS_FAILED.
int sendPlacedQuery(const TraceScope &trace, bool placed, int32_t queryType, const char *queryName,
                    char **pSelectRequest, char *sendSoapReq, char *processed);

} // namespace wpt

#endif
