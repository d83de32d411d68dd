// One run of describesystem (see wptclidsc_run.h).
#include "wptclidsc_run.h"

#include "wptclifields.h"
#include "wptclirun.h"

namespace dsc {
namespace {

// continueRun tests this before it looks at m_currentQueryType, which the deployment query leaves
// unchanged.
bool g_deploymentQuerySent = false;

} // namespace

bool startRun(const char *managedSystem) {
  AgentInfo *record = wpt::startRun();
  if (record == nullptr)
    return false;
  return wpt::copyWhole(record->managedSystemName, managedSystem);
}

void finishRun() {
  wpt::endRun();
  // Left true, it would make continueRun read the next run's first response as deployment results.
  g_deploymentQuerySent = false;
}

void markDeploymentQuerySent() { g_deploymentQuerySent = true; }

bool deploymentQueryOutstanding() { return g_deploymentQuerySent; }

} // namespace dsc
