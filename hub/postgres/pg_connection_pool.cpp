/*
 * The kept connections of a pool.
 */
#include "pg_connection_pool.h"

namespace monhub::pg {

ConnectionPool::ConnectionPool(std::string conninfo, std::size_t maxOpen,
                               std::function<void(Connection &)> setup, std::string user,
                               std::chrono::milliseconds wait)
    : conninfo_(std::move(conninfo)), user_(std::move(user)), maxOpen_(maxOpen),
      setup_(std::move(setup)), wait_(wait) {}

ConnectionPool::Lease::Lease(Lease &&other) noexcept
    : pool_(other.pool_), conn_(std::move(other.conn_)), reused_(other.reused_) {
  other.pool_ = nullptr;
}

ConnectionPool::Lease::~Lease() {
  if (pool_ != nullptr)
    pool_->giveBack(std::move(conn_));
}

ConnectionPool::Lease ConnectionPool::lease() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!available_.wait_for(lock, wait_, [this] { return !idle_.empty() || open_ < maxOpen_; }))
    throw Error("all " + std::to_string(maxOpen_) + " connections to PostgreSQL stayed busy for " +
                    std::to_string(wait_.count()) + " ms",
                {}, true);
  if (!idle_.empty()) {
    Connection conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(conn), true);
  }
  ++open_;
  lock.unlock();
  try {
    Connection conn = Connection::open(conninfo_, user_);
    if (setup_)
      setup_(conn);
    return Lease(this, std::move(conn), false);
  } catch (...) {
    lock.lock();
    --open_;
    available_.notify_one();
    throw;
  }
}

void ConnectionPool::giveBack(Connection conn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection left inside a transaction (work that threw half way)
    // is not kept either: the next user would find itself in it.
    if (conn.ok() && PQtransactionStatus(conn.get()) == PQTRANS_IDLE)
      idle_.push_back(std::move(conn));
    else
      --open_;
  }
  available_.notify_one();
  // A connection not kept closes here, outside the lock.
}

void ConnectionPool::dropIdle() {
  std::vector<Connection> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(idle_);
    open_ -= dropped.size();
  }
  available_.notify_all();
}

} // namespace monhub::pg
