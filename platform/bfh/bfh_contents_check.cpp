/*
 * Scans a record once before the registry keeps it, stopping at the first fault, so that later
 * readers need no checks of their own.
 */
#include "bfh_contents_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bfh {
namespace {

// Every later comparison relies on the name ending inside its field.
bool isTerminated(const char *field, std::size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

} // namespace

bool isWellFormed(const CNT1_Contents *contents) {
  if (contents == nullptr || !isTerminated(contents->moduleName, sizeof contents->moduleName))
    return false;
  // A null list passes only with a zero count; the loop below indexes it.
  if (contents->entries == nullptr)
    return contents->entryCount == 0;
  for (std::uint64_t i = 0; i < contents->entryCount; ++i) {
    const CNT1_Entry &entry = contents->entries[i];
    if (!isTerminated(entry.commandName, sizeof entry.commandName) || entry.routine == nullptr)
      return false;
  }
  return true;
}

} // namespace bfh
