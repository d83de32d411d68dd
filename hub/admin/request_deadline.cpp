/*
 * The watch thread and the kernel's byte count.  A request's start is seen
 * at the first look that finds more bytes received than when the
 * connection became ready for it, so a connection is shut down between the
 * deadline and the deadline and a tick or two after its request began.
 */
#include "request_deadline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace monhub {

struct RequestDeadline::Watched {
  int fd = -1;            // the watch's duplicate of the socket
  bool answering = false; // its request is in, the server is answering it
  bool baselineKnown = true;
  std::uint64_t baseline = 0; // bytes received when it became ready
  bool started = false;       // bytes of a request have come since
  std::chrono::steady_clock::time_point startedAt;
  bool shut = false;
};

namespace {

// The bytes the kernel has received on socket fd, or nothing when it does
// not say (not TCP, or a kernel that does not count them).
std::optional<std::uint64_t> bytesReceived(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return std::nullopt;
  return info.tcpi_bytes_received;
}

// How often the watch looks: often enough for the deadline to hold within
// an eighth of it.
std::chrono::milliseconds tickOf(std::chrono::milliseconds deadline) {
  return std::clamp(deadline / 8, std::chrono::milliseconds(20), std::chrono::milliseconds(250));
}

} // namespace

RequestDeadline::RequestDeadline(std::chrono::milliseconds deadline, Log log)
    : deadline_(deadline), tick_(tickOf(deadline)), log_(std::move(log)),
      watcher_([this] { watch(); }) {}

void RequestDeadline::setDeadline(std::chrono::milliseconds deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  deadline_ = deadline;
  tick_ = tickOf(deadline);
}

RequestDeadline::~RequestDeadline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watcher_.join();
  for (Watched *connection : connections_) {
    close(connection->fd);
    delete connection;
  }
}

RequestDeadline::Watched *RequestDeadline::opened(int fd) {
  const int duplicate = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0)
    return nullptr;
  auto *connection = new Watched;
  connection->fd = duplicate;
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.insert(connection);
  return connection;
}

void RequestDeadline::received(Watched *connection) {
  if (connection == nullptr)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  connection->answering = true;
}

void RequestDeadline::answered(Watched *connection) {
  if (connection == nullptr)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  // The count is read at the next look rather than here, which spares
  // every request a system call; a request that arrives before that look
  // is seen at its next byte.
  connection->answering = false;
  connection->baselineKnown = false;
  connection->started = false;
}

void RequestDeadline::closed(Watched *connection) {
  if (connection == nullptr)
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.erase(connection);
  }
  close(connection->fd);
  delete connection;
}

void RequestDeadline::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, tick_, [this] { return stopping_; })) {
    const auto now = std::chrono::steady_clock::now();
    unsigned late = 0;
    for (Watched *connection : connections_) {
      if (connection->answering || connection->shut)
        continue;
      const std::optional<std::uint64_t> bytes = bytesReceived(connection->fd);
      if (!bytes)
        continue;
      if (!connection->baselineKnown) {
        connection->baseline = *bytes;
        connection->baselineKnown = true;
        continue;
      }
      if (!connection->started && *bytes > connection->baseline) {
        connection->started = true;
        connection->startedAt = now;
      }
      if (connection->started && now - connection->startedAt >= deadline_) {
        // The server's thread sees the end of the stream and closes it.
        shutdown(connection->fd, SHUT_RDWR);
        connection->shut = true;
        ++late;
      }
    }
    if (late != 0) {
      const std::string deadline = std::to_string(deadline_.count());
      lock.unlock();
      log_("closed " + std::to_string(late) + " connection" + (late == 1 ? "" : "s") +
           " whose request had not all arrived " + deadline + " ms after it began");
      lock.lock();
    }
  }
}

} // namespace monhub
