/*
 * POST of an XML body to the hub, or a GET, through libcurl.
 *
 * Only http and https, no redirects, TLS peers and host names verified,
 * connect and total timeouts, and a bound on the answer's size.  Plain http
 * never goes through a proxy; https only as a tunnel (CONNECT).  Neither the
 * body nor the token is ever traced or shown.
 */
#ifndef MONCLI_HTTP_CLIENT_H
#define MONCLI_HTTP_CLIENT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace moncli {

struct HttpLimits {
  long connectTimeoutMs = 10'000;
  long totalTimeoutMs = 60'000;
  std::size_t maxAnswerBytes = std::size_t{512} << 20;
  std::string caCertificates; // a CA file; empty: the system's
};

// Why no HTTP answer came, as far as trying another hub is concerned.
enum class HttpFailure {
  None,        // an HTTP answer came
  Unreachable, // no connection: refused, timed out connecting, no such host or route
  Certificate, // the hub's certificate could not be verified
  CaFile,      // the CA certificates of HttpLimits::caCertificates could not be used
  Tls,         // the TLS handshake failed for another reason
  TooLarge,    // the answer passed maxAnswerBytes
  NoLibrary,   // libcurl could not be loaded
  Broken,      // connected, then the exchange failed (reset, timed out, cut short)
};

struct HttpAnswer {
  bool answered = false; // false: no HTTP answer (see problem)
  bool tooLarge = false; // the answer passed maxAnswerBytes
  HttpFailure failure = HttpFailure::None;
  long status = 0;
  long retryAfterSeconds = -1; // the answer's Retry-After in seconds; -1 when it has none
  std::string body;
  std::string problem; // without answer: libcurl's reason, e.g. "connection refused"
};

// POSTs body to url; bearerToken empty sends no Authorization header.
HttpAnswer postXml(const std::string &url, std::string_view body, const std::string &bearerToken,
                   const HttpLimits &limits);
// GETs url without a token (the hub's unauthenticated endpoints).
HttpAnswer getXml(const std::string &url, const HttpLimits &limits);

// True for an http or https URL with a host.
bool isHttpUrl(const std::string &url);
// True when the URL's host is a loopback address or "localhost".
bool isLoopbackUrl(const std::string &url);
// True for an https URL.
bool isHttpsUrl(const std::string &url);

} // namespace moncli

#endif
