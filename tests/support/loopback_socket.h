/*
 * Raw TCP connections to a hub on loopback, for tests that must send what
 * no HTTP client library would: trickled, cut-off or never-read requests;
 * and listeners on loopback for tests that must see what a client sends.
 */
#ifndef TESTS_SUPPORT_LOOPBACK_SOCKET_H
#define TESTS_SUPPORT_LOOPBACK_SOCKET_H

#include <string_view>

namespace testsupport {

// A connected socket to 127.0.0.1:port, or -1.  A receiveBuffer above 0 is
// set as the socket's receive buffer before it connects.
int connectToLoopback(int port, int receiveBuffer = 0);

// A listening socket on 127.0.0.1 at a port the system chooses (set in
// port), or -1.
int listenOnLoopback(int &port);

// Sends all of text; false when the connection breaks first.
bool sendAll(int fd, std::string_view text);

// True once the peer has closed its side (or the connection broke).
bool closedByPeer(int fd);

} // namespace testsupport

#endif
