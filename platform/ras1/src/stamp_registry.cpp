/*
 * The stamp registry, with the loaded objects read from the dynamic
 * loader's list (dl_iterate_phdr).
 */
#include "stamp_registry.h"

#include <link.h>
#include <stddef.h>

#include <optional>

namespace ras1 {
namespace {

// Tracks which loaded object owns each stamp address, so that stamps are written only while that
// object is still loaded. remember and advanceAll both call forgetUnloaded first, which rechecks
// the owners only when the loader's unload count has moved. ObjectSearch carries an address into
// the dl_iterate_phdr callback and brings the owner's name and load base back out.
struct ObjectSearch {
  uintptr_t address;
  std::optional<std::string> name;
  uintptr_t base = 0;
};

int findWritableOwner(struct dl_phdr_info *info, size_t, void *data) {
  ObjectSearch *search = static_cast<ObjectSearch *>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0)
      continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    // Testing the lower bound first keeps the unsigned subtraction from wrapping, and comparing an
    // offset avoids an overflow in start + p_memsz.
    if (search->address >= start && search->address - start < segment.p_memsz) {
      // The main program is listed under an empty name, so "found" is told by name holding a
      // value, not by its text.
      search->name = info->dlpi_name != nullptr ? info->dlpi_name : "";
      search->base = info->dlpi_addr;
      return 1;
    }
  }
  return 0;
}

std::optional<std::pair<std::string, uintptr_t>> writableOwner(const void *address) {
  ObjectSearch search{reinterpret_cast<uintptr_t>(address), std::nullopt};
  dl_iterate_phdr(findWritableOwner, &search);
  if (!search.name)
    return std::nullopt;
  return std::make_pair(std::move(*search.name), search.base);
}

int readUnloadCount(struct dl_phdr_info *info, size_t size, void *data) {
  // size says how much of the structure the loader provides; the counter is read only when it lies
  // wholly inside.
  if (size >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
    *static_cast<unsigned long long *>(data) = info->dlpi_subs;
  return 1; // the counters are the same in every entry; one is enough
}

unsigned long long unloadCount() {
  unsigned long long count = 0;
  dl_iterate_phdr(readUnloadCount, &count);
  return count;
}

} // namespace

void StampRegistry::forgetUnloaded() {
  const unsigned long long unloads = unloadCount();
  if (unloads == unloadsSeen_)
    return;
  unloadsSeen_ = unloads;
  for (auto entry = stamps_.begin(); entry != stamps_.end();) {
    // The same object at the same base holds the same variable there; any
    // other owner means the stamp's object is gone.
    const auto owner = writableOwner(entry->first);
    if (owner && owner->first == entry->second.objectName &&
        owner->second == entry->second.objectBase)
      ++entry;
    else
      entry = stamps_.erase(entry);
  }
}

void StampRegistry::remember(int32_t *stamp) {
  forgetUnloaded();
  if (stamps_.count(stamp) != 0)
    return;
  auto owner = writableOwner(stamp);
  if (owner)
    stamps_.emplace(stamp, Owner{std::move(owner->first), owner->second});
}

void StampRegistry::advanceAll() {
  forgetUnloaded();
  for (auto &entry : stamps_) {
    int32_t *stamp = entry.first;
    // Unsigned arithmetic wraps without undefined behaviour: a stamp of -1 (0xFFFFFFFF) becomes 0
    // here and then 1.
    uint32_t next = static_cast<uint32_t>(__atomic_load_n(stamp, __ATOMIC_RELAXED)) + 1;
    if (next == 0)
      next = 1;
    // Release order lets a thread that reads the new stamp with acquire order also see the writes
    // made before it.
    __atomic_store_n(stamp, static_cast<int32_t>(next), __ATOMIC_RELEASE);
  }
}

} // namespace ras1
