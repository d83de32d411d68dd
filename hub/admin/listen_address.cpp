/*
 * Parsing of listen addresses with inet_pton: names other than localhost
 * are not resolved, so that what is served is never a surprise.
 */
#include "listen_address.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <unistd.h>

namespace monhub {

// Turns HOST:PORT text into a socket address, opens a listening socket on it and tells which port
// was bound. The parsed ListenAddress carries the length and family that the later calls rely on,
// so it should come from a successful parse. With port 0 the system picks a port at bind;
// boundPort then reads it from the socket, and describeListenAddress can print it when given it as
// port. Bad text is reported through the error string, socket failures by exception.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string &error) {
  // The last colon is the separator, so those inside an IPv6 address stay with the host:
  // "[::1]:8080" splits into "[::1]" and "8080". A bare "::1" splits into ":" and "1", and is then
  // refused as a host.
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    error = "listen address \"" + std::string(text) + "\" has no port (HOST:PORT)";
    return std::nullopt;
  }
  std::string host(text.substr(0, colon));
  std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
  // from_chars skips no spaces and takes no sign, and the end check refuses trailing characters
  // such as "80x". The limit of 65535 keeps the later narrowing to 16 bits lossless.
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
      port > 65535) {
    error = "listen address \"" + std::string(text) + "\" has no valid port (0 to 65535)";
    return std::nullopt;
  }
  if (host == "localhost")
    host = "127.0.0.1";

  ListenAddress result;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&result.address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) != 1) {
      error = "listen address \"" + std::string(text) + "\" has no valid IPv6 address";
      return std::nullopt;
    }
    result.length = sizeof(sockaddr_in6);
    result.ipv6 = true;
    result.loopback = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    return result;
  }
  auto *v4 = reinterpret_cast<sockaddr_in *>(&result.address);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) {
    error = "listen address \"" + std::string(text) +
            "\" has no valid host (an IPv4 address, [an IPv6 address] or localhost)";
    return std::nullopt;
  }
  result.length = sizeof(sockaddr_in);
  result.loopback = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  return result;
}

std::string describeListenAddress(const ListenAddress &address, int port) {
  char host[INET6_ADDRSTRLEN] = "";
  if (address.ipv6) {
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address.address);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    if (port < 0)
      port = ntohs(v6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address.address);
  inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
  if (port < 0)
    port = ntohs(v4->sin_port);
  return std::string(host) + ":" + std::to_string(port);
}

namespace {

std::string whyNotBound(int error) {
  switch (error) {
  case EADDRINUSE:
    return "the address is in use (another program listens there)";
  case EADDRNOTAVAIL:
    return "the address is not one of this machine's";
  case EACCES:
    return "a port below 1024 needs the right to bind it";
  default:
    return std::strerror(error);
  }
}

} // namespace

// The caller owns the returned descriptor and must close it; on failure nothing stays open.
int openListeningSocket(const ListenAddress &address) {
  const int family = address.ipv6 ? AF_INET6 : AF_INET;
  // Setting the flags at creation leaves no moment in which another thread's fork and exec could
  // inherit the descriptor.
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("cannot listen on " + describeListenAddress(address) + ": " +
                             std::strerror(errno));
  const int on = 1;
  // As a server restarted at once expects: connections of its last run
  // that linger in TIME_WAIT do not keep it from binding.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Keeps an IPv6 socket to IPv6 clients, so "[::]" does not take IPv4 connections as well. It has
  // to be set before bind.
  if (address.ipv6)
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&address.address), address.length) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // Saved at once, since close and the building of the message may overwrite errno.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot listen on " + describeListenAddress(address) + ": " +
                             whyNotBound(error));
  }
  return fd;
}

// Gives the port in host order, or 0 when the socket's address cannot be read.
int boundPort(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
    return 0;
  if (bound.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in *>(&bound)->sin_port);
}

} // namespace monhub
