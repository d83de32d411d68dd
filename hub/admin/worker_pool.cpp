// The worker threads (see worker_pool.h).
#include "worker_pool.h"

namespace monhub {

// A thread may enter serve() while the constructor still runs; threads_ is the last member, so the
// mutex, condition and queue already exist.
WorkerPool::WorkerPool(unsigned threads) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool() { finish(); }

bool WorkerPool::submit(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finishing_)
      return false;
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
  return true;
}

// Must not be called from submitted work, whose thread would then join itself.
void WorkerPool::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  ready_.notify_all();
  for (std::thread &thread : threads_)
    if (thread.joinable())
      thread.join();
}

void WorkerPool::serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Once finishing_ is set the wait returns at once, so the threads drain the queue before
      // they end.
      ready_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
      if (queue_.empty())
        return; // finishing, and nothing left
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without mutex_, so that other threads can submit and take work meanwhile.
    work();
  }
}

} // namespace monhub
