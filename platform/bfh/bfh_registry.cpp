/*
 * Keeps the addresses of modules' contents records in one process-wide vector guarded by a mutex.
 * bfhcnmnt checks a record and appends it; findCommand and registeredCommands walk the vector from
 * the front, so registration order settles which of two equal names answers. Since malformed
 * records never enter, the walks use strcmp and the routines without further checks.
 */
#include "bfh_registry.h"

#include "bfh_contents_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

struct Registry {
  std::mutex lock;
  std::vector<const CNT1_Contents *> records; // registration order
};

// Built on first use, so that a module registering from its own start-up
// code finds it ready whatever the order of initialisation.
Registry &registry() {
  static Registry instance;
  return instance;
}

} // namespace

extern "C" int bfhcnmnt(const CNT1_Contents *contents, void * /*reserved*/) {
  if (!bfh::isWellFormed(contents))
    return 1;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Kept twice, a record would be listed again with its own module hiding its commands.
  if (std::find(r.records.begin(), r.records.end(), contents) != r.records.end())
    return 0;
  // The function has C linkage, so the exception becomes a return code here; a failed push_back
  // leaves the vector as it was.
  try {
    r.records.push_back(contents);
  } catch (const std::bad_alloc &) {
    return bfh::kRegistrationNoMemory;
  }
  return 0;
}

namespace bfh {

CNT1_CommandEntry findCommand(const char *commandName) {
  if (commandName == nullptr)
    return nullptr;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const CNT1_Contents *record : r.records) {
    for (std::uint64_t i = 0; i < record->entryCount; ++i) {
      if (std::strcmp(record->entries[i].commandName, commandName) == 0)
        return record->entries[i].routine;
    }
  }
  return nullptr;
}

std::vector<RegisteredCommand> registeredCommands() {
  std::vector<RegisteredCommand> commands;
  std::unordered_map<std::string_view, const char *> firstModuleByCommand;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const CNT1_Contents *record : r.records) {
    for (std::uint64_t i = 0; i < record->entryCount; ++i) {
      const CNT1_Entry &entry = record->entries[i];
      // emplace leaves an existing pair alone and returns it: if modules A and B both have "list",
      // B's entry gets hiddenBy "A".
      const auto first = firstModuleByCommand.emplace(entry.commandName, record->moduleName);
      const char *hiddenBy = first.second ? nullptr : first.first->second;
      commands.push_back({record->moduleName, entry.commandName, entry.routine, hiddenBy});
    }
  }
  return commands;
}

void clearRegistry() {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.records.clear();
}

} // namespace bfh
