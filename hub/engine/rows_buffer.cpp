/*
 * The rows buffer (rows_buffer.h).
 */
#include "rows_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace monhub {

namespace {

// Small, so that the many one-row answers touch little memory.
constexpr std::size_t kInitialBytes = 16 * 1024;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

} // namespace

// Asks the kernel to back a large block with huge pages when it first
// touches it.  A listing of 100,000 nodes is 6 MB: in 4 KB pages, 1,600
// page faults for each copy of it.  The advice covers the block's whole
// pages, which for a block of this size are its own mapping: advice on a
// part would split the mapping, and realloc could no longer move it by
// remapping.  Only advice: without transparent huge pages nothing changes.
void adviseHugePages(const char *data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < kHugePage)
    return;
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
  madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

RowsBuffer::RowsBuffer(std::shared_ptr<ReplyMemoryBudget> budget, std::size_t doublingLimit)
    : charge_(std::move(budget)), doublingLimit_(doublingLimit) {
  grow(kInitialBytes);
}

RowsBuffer::~RowsBuffer() { std::free(data_); }

void RowsBuffer::grow(std::size_t bytes) {
  if (!charge_.grow(bytes - capacity_))
    throw RowsetOverBudget();
  auto *bigger = static_cast<char *>(std::realloc(data_, bytes));
  if (bigger == nullptr) {
    charge_.shrink(bytes - capacity_);
    throw std::bad_alloc();
  }
  data_ = bigger;
  capacity_ = bytes;
  adviseHugePages(data_, capacity_);
}

} // namespace monhub
