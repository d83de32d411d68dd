/*
 * The agent information record that a step of the utility module needs,
 * and what the step does when the command has not set one up.
 */
#ifndef WPT_CLI_WPTCLIRECORD_H
#define WPT_CLI_WPTCLIRECORD_H

#include "wptcliutil.h"
#include "wpttrace.h"

namespace wpt {

// The record that m_currentAgentInfo points to.  Without one the step
// cannot go on: an error record in the step's trace, "no agent information
// record " and what the step wanted it for, and, for a step handed the
// request buffer, the step is refused (refuseStep; processed may be null).
// Null then.
AgentInfo *currentRecord(const TraceScope &trace, const char *purpose,
                         char **pSelectRequest = nullptr, char *processed = nullptr);

// Stores the first character of the hub's online column and its version
// text, cut to the record's 12 characters.  A cut is told by the detail
// record "version [%s] cut to [%s]" in the step's trace: a version only
// describes a system, so it may be cut where a name may not, but a trace
// should never show a version the hub did not send without saying why.
void storeOnlineAndVersion(const TraceScope &trace, AgentInfo &record, const char *online,
                           const char *version);

} // namespace wpt

#endif
