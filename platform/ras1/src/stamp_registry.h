/*
 * The unit stamps the facility has seen, so that a change of configuration
 * can change each of them and send every trace block back to RAS1_Sync.
 *
 * A stamp is the static data of some loaded object (the program or a
 * plug-in).  A plug-in can be unloaded while the facility lives on, and a
 * stamp that is written after that would land in unmapped or foreign
 * memory; so the registry keeps, for every stamp, the object it belongs to,
 * and forgets the stamps of objects that are gone before it writes any.
 * Addresses outside every loaded object's writable data (a stamp on the
 * stack or the heap, against the contract) are not remembered at all: their
 * blocks still get the right level from RAS1_Sync, but only until the next
 * change of configuration.
 *
 * Not synchronised; the facility holds its lock around every call.
 */
#ifndef PLATFORM_RAS1_STAMP_REGISTRY_H
#define PLATFORM_RAS1_STAMP_REGISTRY_H

#include <stdint.h>

#include <string>
#include <unordered_map>

namespace ras1 {

class StampRegistry {
public:
  void remember(int32_t *stamp);

  // Advances every remembered stamp by one, skipping 0 (the cached stamp of
  // a block that has never synchronised).
  void advanceAll();

private:
  struct Owner {
    std::string objectName;
    uintptr_t objectBase;
  };
  void forgetUnloaded();

  std::unordered_map<int32_t *, Owner> stamps_;
  unsigned long long unloadsSeen_ = 0;
};

} // namespace ras1

#endif
