// One run of describesystem (see wptclidsc_run.h).
#include "wptclidsc_run.h"

#include <stdlib.h>

#include "wptclifields.h"
#include "wptcliutil.h"

namespace dsc {
namespace {

bool g_deploymentQuerySent = false;

} // namespace

bool startRun(const char *managedSystem) {
  AgentInfo *record = static_cast<AgentInfo *>(malloc(sizeof(AgentInfo)));
  if (record == nullptr)
    return false;
  m_currentAgentInfo = record;
  initAgentInfoStruct();
  return wpt::copyWhole(record->managedSystemName, managedSystem);
}

void finishRun() {
  free(m_currentAgentInfo);
  m_currentAgentInfo = nullptr;
  m_currentQueryType = 0;
  g_deploymentQuerySent = false;
}

void markDeploymentQuerySent() { g_deploymentQuerySent = true; }

bool deploymentQueryOutstanding() { return g_deploymentQuerySent; }

} // namespace dsc
