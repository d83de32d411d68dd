/*
 * Permits under a mutex, waiters woken one at a time as permits come back.
 */
#include "counting_semaphore.h"

namespace monhub {

CountingSemaphore::Permit &CountingSemaphore::Permit::operator=(Permit &&other) noexcept {
  if (this != &other) {
    if (owner_ != nullptr)
      owner_->release();
    owner_ = other.owner_;
    other.owner_ = nullptr;
  }
  return *this;
}

CountingSemaphore::Permit::~Permit() {
  if (owner_ != nullptr)
    owner_->release();
}

CountingSemaphore::Permit CountingSemaphore::acquire(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!freed_.wait_for(lock, wait, [this] { return free_ != 0; }))
    return Permit();
  --free_;
  return Permit(this);
}

void CountingSemaphore::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

} // namespace monhub
