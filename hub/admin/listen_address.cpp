/*
 * Parsing of listen addresses with inet_pton: names other than localhost
 * are not resolved, so that what is served is never a surprise.
 */
#include "listen_address.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <netinet/in.h>

namespace monhub {

std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string &error) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    error = "listen address \"" + std::string(text) + "\" has no port (HOST:PORT)";
    return std::nullopt;
  }
  std::string host(text.substr(0, colon));
  std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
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

} // namespace monhub
