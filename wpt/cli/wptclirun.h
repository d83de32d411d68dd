/*
 * The start and the end of one run of a deployment command over the
 * utility module's shared state: the current agent information record
 * (m_currentAgentInfo) and the query chain (m_currentQueryType).
 *
 * That state lives in liblistnodes.so and outlasts a command; a run that
 * ends through endRun leaves it as the library had it at load, so the next
 * command of the same process starts clean.
 */
#ifndef WPT_CLI_WPTCLIRUN_H
#define WPT_CLI_WPTCLIRUN_H

#include "wptcliutil.h"

namespace wpt {

// Allocates an agent information record, makes it the current one and
// empties it (initAgentInfoStruct).  Returns the record, or null, with the
// state unchanged, when there is no memory.  The request buffer is not
// touched.
AgentInfo *startRun();

// Releases the current record and sets the query state back to 0.
// Harmless when there is no run; the request buffer is not touched.
void endRun();

} // namespace wpt

#endif
