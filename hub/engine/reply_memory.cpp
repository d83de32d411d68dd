/*
 * The reply memory budget and its charges.
 */
#include "monhub/reply_memory.h"

#include <utility>

namespace monhub {

// Reserves the bytes without a lock. A failed exchange reloads used, so the limit is tested again
// on the fresh total.
bool ReplyMemoryBudget::take(std::size_t bytes) {
  std::size_t used = used_.load(std::memory_order_relaxed);
  do {
    // Subtracting avoids an overflow of used + bytes: with limit 100 and used 70, 30 passes and 31
    // fails.
    if (bytes > limit_ || used > limit_ - bytes)
      return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

ReplyMemoryCharge &ReplyMemoryCharge::operator=(ReplyMemoryCharge &&other) noexcept {
  if (this != &other) {
    // Given back first, while budget_ still names the budget it was taken from.
    release();
    budget_ = std::move(other.budget_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool ReplyMemoryCharge::grow(std::size_t bytes) {
  // Without a budget the bytes are only counted.
  if (budget_ && !budget_->take(bytes))
    return false;
  bytes_ += bytes;
  return true;
}

void ReplyMemoryCharge::shrink(std::size_t bytes) {
  if (bytes > bytes_)
    bytes = bytes_;
  if (budget_)
    budget_->giveBack(bytes);
  bytes_ -= bytes;
}

void ReplyMemoryCharge::release() { shrink(bytes_); }

} // namespace monhub
