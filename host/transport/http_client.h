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

struct HttpAnswer {
  bool answered = false; // false: no HTTP answer (see problem)
  bool tooLarge = false; // the answer passed maxAnswerBytes
  long status = 0;
  std::string body;
  std::string problem;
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
