/*
 * Backs array new and delete with malloc and free, and checks a one-shot flag, shared by the whole
 * program, before each array allocation.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> failNext{false};
}

namespace failing_allocator {
void failNextArrayAllocation() { failNext = true; }
bool failurePending() { return failNext; }
void cancelFailure() { failNext = false; }
} // namespace failing_allocator

void *operator new[](std::size_t size) {
  // Reads and clears the flag in one step, so one request fails exactly one allocation.
  if (failNext.exchange(false))
    throw std::bad_alloc();
  // malloc(0) may return null, which would pass for exhausted memory.
  if (void *block = std::malloc(size != 0 ? size : 1))
    return block;
  throw std::bad_alloc();
}

void operator delete[](void *block) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
