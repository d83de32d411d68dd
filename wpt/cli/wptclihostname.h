/*
 * The host name that a hub response carries as the NM child of its
 * HOSTADDR element, as the processors that need a host name read it first.
 */
#ifndef WPT_CLI_WPTCLIHOSTNAME_H
#define WPT_CLI_WPTCLIHOSTNAME_H

#include "wpttrace.h"

namespace wpt {

// Asks the host's child-value parse for the NM child of HOSTADDR.
// *pHostname then holds a malloc'd copy of the name (the caller frees it),
// or null when none came back or it is longer than the record's host name
// field: a cut name would name another host, and an error record in the
// step's trace says so.  Returns the parse's status; whether a name that
// came with a failure counts is the caller's to decide.
int childHostname(const TraceScope &trace, const char *soapResponse, char **pHostname);

} // namespace wpt

#endif
