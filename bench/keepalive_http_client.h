/*
 * A lean HTTP/1.1 client for measuring a server's throughput: one TCP
 * connection kept open, a request written with one send, the answer read
 * by its Content-Length.  It does only what the benchmark needs (no TLS,
 * no chunked answers, no redirects) so that its own cost per request stays
 * small against the server's.
 */
#ifndef BENCH_KEEPALIVE_HTTP_CLIENT_H
#define BENCH_KEEPALIVE_HTTP_CLIENT_H

#include <string>

class KeepAliveHttpClient {
public:
  // url: http://HOST:PORT with a numeric IPv4 host.  Connects on first use.
  explicit KeepAliveHttpClient(const std::string &url);
  ~KeepAliveHttpClient();
  KeepAliveHttpClient(const KeepAliveHttpClient &) = delete;
  KeepAliveHttpClient &operator=(const KeepAliveHttpClient &) = delete;

  // Sets the request sent by post(): its path, extra header lines (each
  // ending in \r\n) and body.
  void prepare(const std::string &path, const std::string &headers, const std::string &body);

  // Sends the prepared request and reads the answer's body into body.
  // Returns the HTTP status, or 0 when the exchange failed (the connection
  // is then closed, and opened again by the next post).
  int post(std::string &body);

private:
  bool connectOnce();
  void disconnect();
  int readAnswer(std::string &body);

  std::string host_;
  int port_ = 0;
  int fd_ = -1;
  std::string request_;
  std::string buffer_; // bytes read past the previous answer
};

#endif
