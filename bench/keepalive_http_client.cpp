/*
 * The lean keep-alive client: plain sockets, one send per request, reads
 * of 16 KiB until the answer's Content-Length is in.
 */
#include "keepalive_http_client.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <strings.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Posts one prepared request repeatedly over a kept-open IPv4 connection and returns each answer's
// status and body. A post connects if no socket is open, sends the whole request, then reads until
// the head and the announced body are buffered. The socket and the buffer of received bytes
// persist between posts, so the buffer must always belong to the current connection. A failed
// exchange drops the socket, and the next post starts on a fresh one.
constexpr std::size_t kReadChunk = 16 * 1024;

// The value of header name in the head (status line and headers), or
// nullptr.
const char *findHeader(const std::string &head, const char *name) {
  const std::size_t length = std::strlen(name);
  // The search starts at the first line end, so the status line is never matched; the result
  // points just past the colon, with any space still in front of the value.
  for (std::size_t line = head.find("\r\n"); line != std::string::npos;
       line = head.find("\r\n", line + 2)) {
    const char *start = head.c_str() + line + 2;
    if (strncasecmp(start, name, length) == 0 && start[length] == ':')
      return start + length + 1;
  }
  return nullptr;
}

} // namespace

KeepAliveHttpClient::KeepAliveHttpClient(const std::string &url) {
  const std::string scheme = "http://";
  const std::size_t colon = url.rfind(':');
  if (url.compare(0, scheme.size(), scheme) != 0 || colon == std::string::npos ||
      colon < scheme.size())
    throw std::runtime_error("not an http://HOST:PORT address: " + url);
  host_ = url.substr(scheme.size(), colon - scheme.size());
  port_ = std::atoi(url.c_str() + colon + 1);
}

KeepAliveHttpClient::~KeepAliveHttpClient() { disconnect(); }

void KeepAliveHttpClient::prepare(const std::string &path, const std::string &headers,
                                  const std::string &body) {
  request_ = "POST " + path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) + "\r\n" +
             headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool KeepAliveHttpClient::connectOnce() {
  if (fd_ >= 0)
    return true;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1)
    return false;
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return false;
  const int one = 1;
  // Turns off Nagle's algorithm, so a small segment is not held back waiting for an
  // acknowledgement.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    disconnect();
    return false;
  }
  // Bytes left from an earlier connection would otherwise be taken for the start of the next
  // answer.
  buffer_.clear();
  return true;
}

void KeepAliveHttpClient::disconnect() {
  if (fd_ >= 0)
    close(fd_);
  // A negative descriptor is what tells connectOnce to open a new socket, and it makes a second
  // disconnect harmless.
  fd_ = -1;
}

int KeepAliveHttpClient::post(std::string &body) {
  body.clear();
  if (!connectOnce())
    return 0;
  std::size_t sent = 0;
  while (sent < request_.size()) {
    // One send may take only part of the request, so the loop resumes at the first unsent byte.
    // MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE.
    const ssize_t n = send(fd_, request_.data() + sent, request_.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      disconnect();
      return 0;
    }
    sent += static_cast<std::size_t>(n);
  }
  const int status = readAnswer(body);
  // Unread parts of a failed answer may still arrive, so the connection cannot be reused.
  if (status == 0)
    disconnect();
  return status;
}

int KeepAliveHttpClient::readAnswer(std::string &body) {
  std::size_t headEnd = std::string::npos;
  std::size_t total = 0;
  bool closeAfter = false;
  int status = 0;
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = buffer_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        // Keeps the last header's line end but not the blank line.
        const std::string head = buffer_.substr(0, headEnd + 2);
        if (head.compare(0, 5, "HTTP/") != 0 || head.size() < 12)
          return 0;
        // In "HTTP/1.1 200 OK" the status digits start at offset 9.
        status = std::atoi(head.c_str() + 9);
        const char *length = findHeader(head, "Content-Length");
        if (length == nullptr)
          return 0; // chunked or to-the-close answers are not read here
        // With headEnd 100 and a length of 50, the body starts at 104 and the answer ends at 154.
        total = headEnd + 4 + std::strtoull(length, nullptr, 10);
        const char *connection = findHeader(head, "Connection");
        closeAfter = connection != nullptr && strncasecmp(connection, " close", 6) == 0;
      }
    }
    if (headEnd != std::string::npos && buffer_.size() >= total) {
      body.assign(buffer_, headEnd + 4, total - headEnd - 4);
      // Anything past this answer stays buffered for the next read.
      buffer_.erase(0, total);
      if (closeAfter)
        disconnect();
      return status;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadChunk);
    const ssize_t n = recv(fd_, &buffer_[had], kReadChunk, 0);
    // Trims the buffer back to what arrived, so an interrupted read leaves it unchanged.
    buffer_.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return 0;
  }
}
