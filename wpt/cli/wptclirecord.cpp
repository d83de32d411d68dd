// The agent information record that a step needs (see wptclirecord.h).
#include "wptclirecord.h"

#include <string.h>

#include "wptclifields.h"
#include "wptclirefusal.h"

namespace wpt {

// Hands steps the shared record itself, not a copy, so what one step stores there the next one
// reads.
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

void storeOnlineAndVersion(const TraceScope &trace, AgentInfo &record, const char *online,
                           const char *version) {
  // An empty online text stores its terminator here, not 'N'.
  record.online = online[0];
  copyCut(record.version, version);
  // The stored text differs from the source only after a cut, so comparing them detects one.
  if (strcmp(record.version, version) != 0)
    WPT_TRACE_SCOPE_DETAIL(trace, "version [%s] cut to [%s]", version, record.version);
}

} // namespace wpt
