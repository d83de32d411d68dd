/*
 * Connections to one PostgreSQL database, kept for reuse by the threads of
 * a server: a thread leases one, uses it alone, and gives it back.  At
 * most maxOpen are open at once, so that several monhubs with many clients
 * each stay within the server's max_connections; a thread that finds them
 * all leased waits for one.
 *
 * A connection that broke (the server restarted, a network cut) is not
 * given back.  run() goes once more on a new connection when a kept one
 * turns out to be broken, which a server restart makes of every kept
 * connection: the first request after it then succeeds, not fails.
 */
#ifndef MONHUB_PG_CONNECTION_POOL_H
#define MONHUB_PG_CONNECTION_POOL_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pg_connection.h"

namespace monhub::pg {

class ConnectionPool {
public:
  // setup runs on each new connection before its first use (preparing
  // statements, settings); what it throws fails the lease.  user, when
  // given, replaces the role conninfo names (Connection::open).  A lease
  // waits up to wait for a connection when maxOpen are leased.
  explicit ConnectionPool(std::string conninfo, std::size_t maxOpen = 16,
                          std::function<void(Connection &)> setup = {}, std::string user = {},
                          std::chrono::milliseconds wait = std::chrono::seconds(5));
  ConnectionPool(const ConnectionPool &) = delete;
  ConnectionPool &operator=(const ConnectionPool &) = delete;

  class Lease {
  public:
    Lease(Lease &&other) noexcept;
    Lease &operator=(Lease &&) = delete;
    ~Lease();
    Connection &operator*() { return conn_; }
    Connection *operator->() { return &conn_; }
    // Whether the connection was kept from an earlier use.
    bool reused() const { return reused_; }

  private:
    friend class ConnectionPool;
    Lease(ConnectionPool *pool, Connection conn, bool reused)
        : pool_(pool), conn_(std::move(conn)), reused_(reused) {}
    ConnectionPool *pool_;
    Connection conn_;
    bool reused_;
  };

  // A kept connection, or a new one.  Throws Error (unavailable) when no
  // new one can be made, or when all stayed leased for the wait.
  Lease lease();

  // Runs work on a leased connection; when it fails with the connection
  // broken and the connection was a kept one, runs it once more on a new
  // connection.  Give it work that a broken connection left undone (a
  // transaction not committed, a statement not sent).
  template <typename Work> auto run(Work &&work) {
    for (bool again = false;; again = true) {
      Lease conn = lease();
      try {
        return work(*conn);
      } catch (const Error &e) {
        if (again || !conn.reused() || conn->ok())
          throw;
        dropIdle(); // they went the same way
      }
    }
  }

  // Closes the kept connections.
  void dropIdle();

private:
  void giveBack(Connection conn);

  const std::string conninfo_;
  const std::string user_;
  const std::size_t maxOpen_;
  const std::function<void(Connection &)> setup_;
  const std::chrono::milliseconds wait_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<Connection> idle_;
  std::size_t open_ = 0; // leased or idle, and those being opened
};

} // namespace monhub::pg

#endif
