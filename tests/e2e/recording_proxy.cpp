/*
 * Accepts loopback connections on one background thread and serves them one after another,
 * recording what each client sends. A connection is read up to the end of its request head, then
 * either relayed to the port its CONNECT names or answered with 502. Stopping writes to a pipe
 * that the accept loop polls beside the listener, then joins the thread. The mutex guards only the
 * recording, so the connection count is to be read after stopping.
 */
#include "recording_proxy.h"

#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_socket.h"

namespace {

// The port of "CONNECT 127.0.0.1:PORT HTTP/1.1", or 0 for anything else: the
// proxy tunnels to loopback only.
int connectPort(const std::string &head) {
  for (const char *prefix : {"CONNECT 127.0.0.1:", "CONNECT localhost:"}) {
    const std::string start = prefix;
    if (head.compare(0, start.size(), start) == 0)
      return std::atoi(head.c_str() + start.size());
  }
  return 0;
}

} // namespace

RecordingProxy::RecordingProxy() {
  m_listener = testsupport::listenOnLoopback(m_port);
  if (m_listener < 0 || pipe2(m_stop, O_CLOEXEC) != 0)
    std::abort();
  // Started last, since serve() polls the listener and the pipe at once.
  m_thread = std::thread([this] { serve(); });
}

RecordingProxy::~RecordingProxy() { stopAndTakeRecording(); }

std::string RecordingProxy::stopAndTakeRecording() {
  // The destructor calls this again after an explicit stop; the thread is then no longer joinable,
  // so nothing is closed twice.
  if (m_thread.joinable()) {
    (void)!write(m_stop[1], "x", 1);
    m_thread.join();
    close(m_listener);
    close(m_stop[0]);
    close(m_stop[1]);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_recording;
}

void RecordingProxy::record(const char *data, std::size_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_recording.append(data, size);
}

void RecordingProxy::serve() {
  while (true) {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0)
      continue;
    if (fds[0].revents & POLLIN) {
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0)
        serveConnection(client);
      // The stop byte is never read, so it stays pending while waiting connections are served
      // first.
      continue;
    }
    if (fds[1].revents & POLLIN)
      return; // only once no connection waits
  }
}

void RecordingProxy::serveConnection(int client) {
  ++m_connections;
  std::string head;
  char buffer[4096];
  // Searches all that has arrived, so a blank line split between two reads is found.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0)
      break;
    record(buffer, static_cast<std::size_t>(n));
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const int port = connectPort(head);
  const int target = port > 0 ? testsupport::connectToLoopback(port) : -1;
  if (target < 0) {
    testsupport::sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n");
    shutdown(client, SHUT_WR);
    // Whatever else the client sends (a request body) is recorded as well.
    ssize_t n;
    while ((n = recv(client, buffer, sizeof buffer, 0)) > 0)
      record(buffer, static_cast<std::size_t>(n));
  } else {
    testsupport::sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    relay(client, target);
    close(target);
  }
  close(client);
}

// Carries bytes both ways until either side closes; records the client's.
void RecordingProxy::relay(int client, int target) {
  char buffer[16384];
  while (true) {
    pollfd fds[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0)
      continue;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors go to recv as well, whose result then ends the relay.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
        continue;
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        return;
      if (i == 0)
        record(buffer, static_cast<std::size_t>(n));
      if (!testsupport::sendAll(i == 0 ? target : client, {buffer, static_cast<std::size_t>(n)}))
        return;
    }
  }
}
