// The facts of a managed system (see wptclidsc_facts.h).
#include "wptclidsc_facts.h"

#include <string.h>

#include <string>
#include <vector>

#include "cli_host.h"
#include "wptclidsc_messages.h"

namespace dsc {
namespace {

// Labels in the resource file.
const char kManagedSystemLabel[] = "001U";
const char kProductLabel[] = "002U";
const char kVersionLabel[] = "003U";
const char kOnlineLabel[] = "004U";
const char kHostLabel[] = "005U";
const char kOsAgentLabel[] = "006U";
const char kSystemsLabel[] = "007U";
const char kNoSystemsLabel[] = "008U"; // says itself that there are none

struct Fact {
  std::string key;
  std::string value;
};

} // namespace

const char *systemsThroughAgent(const AgentInfo &record) {
  const char *list = record.managedSystemList;
  const size_t nameLength = strlen(record.managedSystemName);
  if (strncmp(list, record.managedSystemName, nameLength) != 0)
    return list;
  const char *rest = list + nameLength;
  return strncmp(rest, ", ", 2) == 0 ? rest + 2 : rest;
}

int printFacts(const AgentInfo &record) {
  const char *systems = systemsThroughAgent(record);
  std::vector<Fact> facts = {
      {kManagedSystemLabel, record.managedSystemName},
      {kProductLabel, record.productCode},
      {kVersionLabel, record.version},
      // The hub's online flag as it came ('Y' online), as listnodes shows it.
      {kOnlineLabel, record.online != '\0' ? std::string(1, record.online) : std::string()},
      {kHostLabel, record.hostname},
      {kOsAgentLabel, record.nodeId},
      *systems != '\0' ? Fact{kSystemsLabel, systems} : Fact{kNoSystemsLabel, ""},
  };
  // The host reads both tables and keeps neither.
  std::vector<char *> keys;
  std::vector<char *> values;
  for (Fact &fact : facts) {
    keys.push_back(fact.key.data());
    values.push_back(fact.value.data());
  }
  char **keyTable = keys.data();
  char **valueTable = values.data();
  const int count = static_cast<int>(facts.size());
  return vOutputResourceData(&keyTable, kResourceFile, count, count, &valueTable, 0);
}

} // namespace dsc
