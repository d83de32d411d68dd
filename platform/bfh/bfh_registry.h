/*
 * The command registry as the command-line host sees it.
 *
 * Modules register their contents records with bfhcnmnt (bfh.h); the host
 * then finds a command's entry routine by name and lists every command for
 * its help text.  All functions may be called from any thread.
 *
 * Registration rules:
 *  - bfhcnmnt returns 0 when the record is kept (also when it was kept
 *    already: a record is kept once, by address), 1 when it is malformed and
 *    nothing is kept, and -1 when there was no memory to keep it (the
 *    registry is then unchanged).  Its reserved argument is ignored.
 *  - A record is malformed when it is null, its module name or one of its
 *    command names fills its field without a terminating NUL, its entry list
 *    is null while its entry count is not 0, or an entry has no routine.
 *  - Two entries may carry the same command name, in one module or in two.
 *    Both are kept; the one registered first answers for the name, and the
 *    listing marks the later one as hidden, so the host can warn about it.
 *
 * Lifetime: the registry keeps records by address.  Names and routines that
 * these functions hand out point into the modules' records and stay valid as
 * long as the module that owns them stays loaded; a host clears the registry
 * before it unloads its modules.
 */
#ifndef PLATFORM_BFH_BFH_REGISTRY_H
#define PLATFORM_BFH_BFH_REGISTRY_H

#include "bfh.h"

#include <vector>

namespace bfh {

// Result of bfhcnmnt when there was no memory to keep the record.
constexpr int kRegistrationNoMemory = -1;

// The entry routine of the command named exactly commandName (case matters),
// or null when no registered module has such a command (or commandName is
// null).  The module registered first wins when two carry the name.
CNT1_CommandEntry findCommand(const char *commandName);

// One entry of a registered module.
struct RegisteredCommand {
  const char *moduleName;
  const char *commandName;
  CNT1_CommandEntry routine;
  // Null when findCommand answers this entry for its name; otherwise the
  // module name of the earlier entry of the same name that hides it.
  const char *hiddenBy;
};

// Every entry of every registered record, records in registration order and
// entries in their record's order.  Throws std::bad_alloc when out of memory.
std::vector<RegisteredCommand> registeredCommands();

// Forgets every registered record (for tests, and for a host about to unload
// its modules).
void clearRegistry();

} // namespace bfh

#endif
