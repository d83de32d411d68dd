/*
 * HTTP(S) for the hub's endpoints, on libmicrohttpd: a thread per
 * connection, a bound on the open connections (beyond it a request is
 * answered 503, and far beyond it the connection is refused), a bound on
 * the request body (413), an idle timeout per connection, a deadline for
 * receiving a whole request (request_deadline.h), optionally a bound on
 * the connections of one client address, and TLS when a
 * certificate and key are given.
 */
#ifndef MONHUB_HTTP_SERVER_H
#define MONHUB_HTTP_SERVER_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "hub_service.h"
#include "listen_address.h"
#include "request_deadline.h"
#include "tls_credentials.h"

struct MHD_Daemon;

namespace monhub {

struct ServerOptions {
  ListenAddress listen;
  std::string tlsCertificatePem; // both empty for plain HTTP
  std::string tlsKeyPem;
  // When set, in place of the two texts: the pair each handshake asks for,
  // which a reload may replace.  It outlives the server.
  TlsCredentials *tlsCredentials = nullptr;
  unsigned maxConnections = 64;
  std::size_t maxBodyBytes = 1024 * 1024;
  unsigned idleTimeoutSeconds = 30;
  // From a request's first byte to its last (headers and body).
  unsigned requestTimeoutSeconds = 20;
  // Connections from one client address beyond this are refused; 0 for no
  // such limit (clients on loopback all share one address).
  unsigned maxConnectionsPerAddress = 0;
};

class HttpServer {
public:
  using Log = std::function<void(const std::string &)>;

  // Starts serving; throws std::runtime_error when it cannot (the address
  // cannot be bound, with the reason; TLS unavailable or its certificate
  // refused).
  HttpServer(HubService &service, const ServerOptions &options, Log log);
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  // The port actually bound (the chosen one for port 0).
  int port() const { return port_; }

  // Stops accepting, lets the requests in progress finish and send their
  // answers (for at most gracePeriod), then closes every connection.
  // Idempotent.
  void stop(std::chrono::milliseconds gracePeriod = std::chrono::seconds(5));

  // The bounds read per request that a reload may change: the open
  // connections served (at most the value the server started with, which
  // sizes libmicrohttpd's own bound) and the request body.
  void setRequestLimits(unsigned maxConnections, std::size_t maxBodyBytes);
  // The idle timeout of the connections opened from now on, and the
  // deadline for receiving a request, in seconds.
  void setTimeouts(unsigned idleSeconds, unsigned requestSeconds);

  // For libmicrohttpd's callbacks.
  struct Callbacks;

private:
  HubService &service_;
  const ServerOptions options_;
  Log log_;
  RequestDeadline deadline_; // outlives the daemon and its connections
  MHD_Daemon *daemon_ = nullptr;
  int port_ = 0;
  std::atomic<unsigned> openConnections_{0};
  std::atomic<unsigned> activeRequests_{0};
  std::atomic<unsigned> maxConnections_;
  std::atomic<std::size_t> maxBodyBytes_;
  std::atomic<unsigned> idleTimeoutSeconds_;
};

} // namespace monhub

#endif
