/*
 * One run of describesystem: the agent information record it works on and
 * the one step state of its own.
 *
 * The utility's query chain is followed by m_currentQueryType.  The
 * deployment-status query is built by the utility but records no query
 * state, so the command remembers that it sent it: the only state the
 * command keeps between the calls of a run.  Every run ends through
 * finishRun, which releases the record and leaves the module globals as
 * the library had them at load (no record, query state 0), so another
 * command of the same process starts clean.
 */
#ifndef WPT_DESCRIBE_WPTCLIDSC_RUN_H
#define WPT_DESCRIBE_WPTCLIDSC_RUN_H

namespace dsc {

// Allocates the record, makes it the current one, empties it and fills in
// the managed system's name.  False when there is no memory or the name
// does not fit its field; the run then ends through finishRun as any other.
bool startRun(const char *managedSystem);

// Releases the record and resets the query state and the step state.
// Harmless when there is no run.
void finishRun();

// The deployment-status query was sent; its response is the next one.
void markDeploymentQuerySent();
bool deploymentQueryOutstanding();

} // namespace dsc

#endif
