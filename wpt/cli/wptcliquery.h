/*
 * Queries narrowed to the nodes of the operating-system agents.
 */
#ifndef WPT_CLI_WPTCLIQUERY_H
#define WPT_CLI_WPTCLIQUERY_H

#include "wptclireqbuf.h"

namespace wpt {

// Places the query in the request buffer and appends the product filter for
// the Windows, UNIX and Linux agents.  When the query overflowed, or the
// filter was not appended (it appends nothing when it would not fit, and an
// unfiltered query would ask for every node), the buffer holds "099E@S"
// instead and the answer is false; the caller ends the command.
bool placeOsAgentQuery(const RequestText &query, char **pSelectRequest);

} // namespace wpt

#endif
