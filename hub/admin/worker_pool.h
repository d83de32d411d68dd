/*
 * A fixed set of threads that run the work handed to them, first come
 * first served.  The HTTP server's threads wait on many connections at
 * once; a request's answer, which may wait on the store or a password
 * check, is worked out here so that it holds up no other connection.
 */
#ifndef MONHUB_WORKER_POOL_H
#define MONHUB_WORKER_POOL_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace monhub {

class WorkerPool {
public:
  explicit WorkerPool(unsigned threads);
  // finish()es.
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  // Runs work on one of the threads, as soon as one is free; false, and
  // work not run, once finish() has begun.  work must not throw.
  bool submit(std::function<void()> work);

  // Runs what was submitted, then ends the threads.  Idempotent.
  void finish();

private:
  void serve();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

} // namespace monhub

#endif
