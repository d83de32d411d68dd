/*
 * A bound on how many threads do something at once (C++17 has no
 * semaphore): a permit is waited for a bounded time and given back when
 * it goes out of scope.
 */
#ifndef MONHUB_COUNTING_SEMAPHORE_H
#define MONHUB_COUNTING_SEMAPHORE_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace monhub {

class CountingSemaphore {
public:
  explicit CountingSemaphore(unsigned permits) : free_(permits) {}
  CountingSemaphore(const CountingSemaphore &) = delete;
  CountingSemaphore &operator=(const CountingSemaphore &) = delete;

  // One of the permits, held until it is destroyed; false when none
  // was free.
  class Permit {
  public:
    Permit() = default;
    Permit(Permit &&other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    Permit &operator=(Permit &&other) noexcept;
    ~Permit();
    explicit operator bool() const { return owner_ != nullptr; }

  private:
    friend class CountingSemaphore;
    explicit Permit(CountingSemaphore *owner) : owner_(owner) {}
    CountingSemaphore *owner_ = nullptr;
  };

  // A permit, waiting for one up to wait; an empty one when none came free.
  Permit acquire(std::chrono::milliseconds wait);

private:
  void release();

  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned free_;
};

} // namespace monhub

#endif
