/*
 * The facts of a managed system as describesystem prints them: one line
 * each, its label from the command's resource file, then the value.
 */
#ifndef WPT_DESCRIBE_WPTCLIDSC_FACTS_H
#define WPT_DESCRIBE_WPTCLIDSC_FACTS_H

#include "wptcliutil.h"

namespace dsc {

// The systems that report through the agent, from the record's
// managed-system list: the utility starts that list with the managed
// system itself, which need not report through the agent at all, so it is
// left out here.  Empty when no system reports through the agent.
const char *systemsThroughAgent(const AgentInfo &record);

// Prints the record's facts through the host's keyed output; the host's
// result (0 when printed).
int printFacts(const AgentInfo &record);

} // namespace dsc

#endif
