// One POST at a time to a hub, through libcurl, for the load tests.
#ifndef TESTS_LOAD_HTTP_EXCHANGE_H
#define TESTS_LOAD_HTTP_EXCHANGE_H

#include <string>

#include <curl/curl.h>

struct HttpReply {
  bool answered = false; // false: no HTTP answer (why says what curl said)
  long status = 0;
  std::string body;
  double seconds = 0;
  std::string why;
};

// A client with a connection of its own, kept between requests unless
// freshConnections asks for a new one each time (as separate moncli runs
// would make).
class HttpExchange {
public:
  explicit HttpExchange(bool freshConnections = false, long timeoutMs = 30000);
  ~HttpExchange();
  HttpExchange(const HttpExchange &) = delete;
  HttpExchange &operator=(const HttpExchange &) = delete;

  // POSTs body to url; a bearer token when token is not empty.
  HttpReply post(const std::string &url, const std::string &body, const std::string &token = "");
  // A GET, for the method the hub refuses.
  HttpReply get(const std::string &url);

private:
  HttpReply perform();
  CURL *m_curl;
  std::string m_received;
};

// The session token of a login, or "" (with a test failure) when refused.
std::string loginToken(const std::string &hubUrl, const std::string &user,
                       const std::string &password);

// A query envelope holding statement as XML character data.
std::string queryEnvelope(const std::string &statement);

#endif
