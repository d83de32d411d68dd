// The agent information record that a step needs (see wptclirecord.h).
#include "wptclirecord.h"

#include "wptclirefusal.h"

namespace wpt {

AgentInfo *currentRecord(const TraceScope &trace, const char *purpose, char **pSelectRequest,
                         char *processed) {
  AgentInfo *record = m_currentAgentInfo;
  if (record == nullptr) {
    WPT_TRACE_SCOPE_ERROR(trace, "no agent information record %s", purpose);
    if (pSelectRequest != nullptr)
      refuseStep(pSelectRequest, processed);
  }
  return record;
}

} // namespace wpt
