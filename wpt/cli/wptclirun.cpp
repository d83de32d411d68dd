// The start and the end of one run of a deployment command.
#include "wptclirun.h"

#include <stdlib.h>

namespace wpt {

AgentInfo *startRun() {
  AgentInfo *record = static_cast<AgentInfo *>(malloc(sizeof(AgentInfo)));
  if (record == nullptr)
    return nullptr;
  m_currentAgentInfo = record;
  initAgentInfoStruct();
  return record;
}

void endRun() {
  free(m_currentAgentInfo);
  m_currentAgentInfo = nullptr;
  m_currentQueryType = 0;
}

} // namespace wpt
