/*
 * A bound on the memory that replies hold across all requests at once.
 *
 * A reply's text is built whole before it is sent (the Rowset tag that
 * opens it carries the row count), and it stays in memory until the client
 * has read it all.  Every block the engine grows for a reply, and the
 * reply's own text, is charged to the budget first; a charge the budget
 * cannot take ends the request as busy (503) instead of letting the
 * process grow until the system kills it.  The charge travels inside the
 * Reply and is given back when the reply is destroyed, which for monhub is
 * when libmicrohttpd frees the response.
 */
#ifndef MONHUB_REPLY_MEMORY_H
#define MONHUB_REPLY_MEMORY_H

#include <atomic>
#include <cstddef>
#include <memory>

namespace monhub {

class ReplyMemoryBudget {
public:
  explicit ReplyMemoryBudget(std::size_t limitBytes) : limit_(limitBytes) {}
  ReplyMemoryBudget(const ReplyMemoryBudget &) = delete;
  ReplyMemoryBudget &operator=(const ReplyMemoryBudget &) = delete;

  // Takes bytes from the budget; false, taking nothing, when they do not
  // fit beside what is taken already.
  bool take(std::size_t bytes);
  void giveBack(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::size_t limit() const { return limit_; }
  std::size_t used() const { return used_.load(std::memory_order_relaxed); }

private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// What one reply holds of a budget; gives it all back when destroyed.  A
// charge without a budget takes anything (the embedded hub has none).
class ReplyMemoryCharge {
public:
  ReplyMemoryCharge() = default;
  explicit ReplyMemoryCharge(std::shared_ptr<ReplyMemoryBudget> budget)
      : budget_(std::move(budget)) {}
  ~ReplyMemoryCharge() { release(); }
  ReplyMemoryCharge(ReplyMemoryCharge &&other) noexcept
      : budget_(std::move(other.budget_)), bytes_(other.bytes_) {
    other.bytes_ = 0;
  }
  ReplyMemoryCharge &operator=(ReplyMemoryCharge &&other) noexcept;
  ReplyMemoryCharge(const ReplyMemoryCharge &) = delete;
  ReplyMemoryCharge &operator=(const ReplyMemoryCharge &) = delete;

  // Adds bytes to the charge; false, adding nothing, when the budget
  // cannot take them.
  bool grow(std::size_t bytes);
  void shrink(std::size_t bytes);
  std::size_t bytes() const { return bytes_; }

private:
  void release();

  std::shared_ptr<ReplyMemoryBudget> budget_;
  std::size_t bytes_ = 0;
};

} // namespace monhub

#endif
