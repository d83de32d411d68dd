// The agent information record: emptying it before a command fills it in.
#include <string.h>

#include "wptclirecord.h"
#include "wptcliutil.h"
#include "wpttrace.h"

WPT_TRACE_UNIT("wptcliutil_agentinfo.cpp", "1.0");

// Without a record there is nothing to empty; an error record says so.
extern "C" void initAgentInfoStruct(void) {
  WPT_TRACE_ENTRY("initAgentInfoStruct");
  AgentInfo *record = wpt::currentRecord(WPT_TRACE_SCOPE, "to initialise");
  if (record == nullptr) {
    WPT_TRACE_EXIT();
    return;
  }
  memset(record->managedSystemName, 0, sizeof record->managedSystemName);
  memset(record->nodeId, 0, sizeof record->nodeId);
  memset(record->hostname, 0, sizeof record->hostname);
  memset(record->extraText1, 0, sizeof record->extraText1);
  memset(record->version, 0, sizeof record->version);
  memset(record->managedSystemList, 0, sizeof record->managedSystemList);
  memset(record->productCode, 0, sizeof record->productCode);
  record->online = 'N';
  memset(record->extraText2, 0, sizeof record->extraText2);
  WPT_TRACE_EXIT();
}
