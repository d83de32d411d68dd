/*
 * A connection's client address as text, as the hub counts clients by it.
 */
#ifndef MONHUB_CLIENT_ADDRESS_H
#define MONHUB_CLIENT_ADDRESS_H

#include <string>

struct sockaddr;

namespace monhub {

// "192.0.2.7" or "2001:db8::7" (no port); "" for nullptr or another family.
std::string clientAddressText(const sockaddr *address);

// Whether text (as clientAddressText writes it) is a loopback address:
// 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6 (::ffff:127.0.0.1).
bool isLoopbackAddress(const std::string &text);

} // namespace monhub

#endif
