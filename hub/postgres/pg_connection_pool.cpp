/*
 * The kept connections of a pool.
 */
#include "pg_connection_pool.h"

namespace monhub::pg {

ConnectionPool::ConnectionPool(std::string conninfo, std::size_t maxIdle,
                               std::function<void(Connection &)> setup, std::string user)
    : conninfo_(std::move(conninfo)), user_(std::move(user)), maxIdle_(maxIdle),
      setup_(std::move(setup)) {}

ConnectionPool::Lease::Lease(Lease &&other) noexcept
    : pool_(other.pool_), conn_(std::move(other.conn_)), reused_(other.reused_) {
  other.pool_ = nullptr;
}

ConnectionPool::Lease::~Lease() {
  if (pool_ != nullptr)
    pool_->giveBack(std::move(conn_));
}

ConnectionPool::Lease ConnectionPool::lease() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      Connection conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn), true);
    }
  }
  Connection conn = Connection::open(conninfo_, user_);
  if (setup_)
    setup_(conn);
  return Lease(this, std::move(conn), false);
}

void ConnectionPool::giveBack(Connection conn) {
  // A connection left inside a transaction (work that threw half way)
  // is not kept either: the next user would find itself in it.
  if (!conn.ok() || PQtransactionStatus(conn.get()) != PQTRANS_IDLE)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < maxIdle_)
    idle_.push_back(std::move(conn));
}

void ConnectionPool::dropIdle() {
  std::vector<Connection> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(idle_);
}

} // namespace monhub::pg
