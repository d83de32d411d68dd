/*
 * A deadline for receiving a whole request.  The idle timeout closes a
 * connection that sends nothing; a client that trickles a byte now and then
 * is never idle, and enough of them would hold every connection the server
 * has.  This watch closes a connection whose request (headers and body)
 * has not all arrived within the deadline of its first byte.
 *
 * The server reports each connection's life to it: opened, its request
 * received (from then on the request is the server's to answer, and no
 * deadline runs), its answer done (the connection waits for the next
 * request), closed.  A thread of its own looks at the connections a few
 * times a second and learns from the kernel's count of bytes received on
 * each socket whether a request has begun to arrive; a late one is shut
 * down, which makes the server close it.  The watch holds a duplicate of
 * each socket, so that it never acts on a descriptor the server has closed
 * and the system reused.
 */
#ifndef MONHUB_REQUEST_DEADLINE_H
#define MONHUB_REQUEST_DEADLINE_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

namespace monhub {

class RequestDeadline {
public:
  using Log = std::function<void(const std::string &)>;
  struct Watched; // one connection

  RequestDeadline(std::chrono::milliseconds deadline, Log log);
  ~RequestDeadline();
  RequestDeadline(const RequestDeadline &) = delete;
  RequestDeadline &operator=(const RequestDeadline &) = delete;

  // From now on, for the requests in progress too.
  void setDeadline(std::chrono::milliseconds deadline);

  // A connection on socket fd opened; nullptr when its socket could not be
  // duplicated (it is then not watched).
  Watched *opened(int fd);
  // Its request has all arrived.
  void received(Watched *connection);
  // Its answer is done: it waits for the next request.
  void answered(Watched *connection);
  // It is closed; connection is gone after this.
  void closed(Watched *connection);

private:
  void watch();

  std::chrono::milliseconds deadline_; // under mutex_, as tick_
  std::chrono::milliseconds tick_;
  Log log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_set<Watched *> connections_;
  std::thread watcher_;
};

} // namespace monhub

#endif
