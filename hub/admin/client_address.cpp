/*
 * inet_ntop of a connection's peer.
 */
#include "client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace monhub {

std::string clientAddressText(const sockaddr *address) {
  // Sized for the longest IPv6 text, so IPv4 fits too; stays empty for any other family.
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr)
    return "";
  if (address->sa_family == AF_INET) {
    const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(address);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr)
      return "";
  } else if (address->sa_family == AF_INET6) {
    const auto *ipv6 = reinterpret_cast<const sockaddr_in6 *>(address);
    if (inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text) == nullptr)
      return "";
  }
  return text;
}

bool isLoopbackAddress(const std::string &text) {
  in_addr ipv4{};
  if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1)
    return (ntohl(ipv4.s_addr) >> 24) == 127;
  in6_addr ipv6{};
  // Text that is no address, "" included, is not loopback.
  if (inet_pton(AF_INET6, text.c_str(), &ipv6) != 1)
    return false;
  if (IN6_IS_ADDR_LOOPBACK(&ipv6))
    return true;
  // A mapped address keeps its IPv4 octets in bytes 12 to 15.
  return IN6_IS_ADDR_V4MAPPED(&ipv6) && ipv6.s6_addr[12] == 127;
}

} // namespace monhub
