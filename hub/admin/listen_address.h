/*
 * The address monhub serve listens on: "HOST:PORT", HOST an IPv4 address,
 * an IPv6 address in brackets, or "localhost" (127.0.0.1); PORT 0 to 65535,
 * 0 for any free port.
 */
#ifndef MONHUB_LISTEN_ADDRESS_H
#define MONHUB_LISTEN_ADDRESS_H

#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace monhub {

struct ListenAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  bool ipv6 = false;
  // Whether only this machine can reach it (127.0.0.0/8 or ::1).
  bool loopback = false;
};

// Parses text; on failure returns nothing with error set.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string &error);

// "127.0.0.1:8080" or "[::1]:8080": the address with port, or with its own
// port when port is negative.
std::string describeListenAddress(const ListenAddress &address, int port = -1);

// A socket bound to address and listening, non-blocking and closed on exec;
// throws std::runtime_error naming the address asked for and the reason
// (another program listens there, the address is not this machine's, a
// port below 1024 without the right to it).
int openListeningSocket(const ListenAddress &address);

// The port the socket fd is bound to (the one the system chose for port 0).
int boundPort(int fd);

} // namespace monhub

#endif
