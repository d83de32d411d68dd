// POST of XML to the hub through libcurl (see http_client.h), which is
// loaded at the first use (see curl_library.h).
#include "http_client.h"

#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <strings.h>

#include "curl_library.h"

namespace moncli {
namespace {

struct Receiver {
  std::string *body;
  std::size_t limit;
  bool tooLarge = false;
};

size_t receive(char *data, size_t size, size_t count, void *user) {
  auto *receiver = static_cast<Receiver *>(user);
  const std::size_t n = size * count;
  if (n > receiver->limit - receiver->body->size()) {
    receiver->tooLarge = true;
    return 0; // makes curl stop with a write error
  }
  receiver->body->append(data, n);
  return n;
}

struct CurlDeleter {
  const CurlLibrary *curl;
  void operator()(CURL *handle) const { curl->easyCleanup(handle); }
};
struct SlistDeleter {
  const CurlLibrary *curl;
  void operator()(curl_slist *list) const { curl->slistFreeAll(list); }
};

// The scheme and host of url, through curl's own URL parser; false also
// when libcurl cannot be loaded.
bool urlParts(const std::string &url, std::string &scheme, std::string &host) {
  std::string problem;
  const CurlLibrary *curl = curlLibrary(problem);
  if (curl == nullptr)
    return false;
  CURLU *handle = curl->url();
  if (handle == nullptr)
    return false;
  bool ok = curl->urlSet(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char *part = nullptr;
  if (ok && curl->urlGet(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    curl->free(part);
  } else {
    ok = false;
  }
  part = nullptr;
  if (ok && curl->urlGet(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl->free(part);
  } else {
    ok = false;
  }
  curl->urlCleanup(handle);
  return ok && !host.empty();
}

} // namespace

bool isHttpUrl(const std::string &url) {
  std::string scheme, host;
  return urlParts(url, scheme, host) && (scheme == "http" || scheme == "https");
}

bool isHttpsUrl(const std::string &url) {
  std::string scheme, host;
  return urlParts(url, scheme, host) && scheme == "https";
}

bool isLoopbackUrl(const std::string &url) {
  std::string scheme, host;
  if (!urlParts(url, scheme, host))
    return false;
  if (strcasecmp(host.c_str(), "localhost") == 0)
    return true;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  in_addr v4;
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  return false;
}

namespace {

// A POST of *body, or a GET when body is null.
HttpAnswer exchange(const std::string &url, const std::string_view *body,
                    const std::string &bearerToken, const HttpLimits &limits) {
  HttpAnswer answer;
  const CurlLibrary *curl = curlLibrary(answer.problem);
  if (curl == nullptr)
    return answer;
  std::unique_ptr<CURL, CurlDeleter> easy(curl->easyInit(), CurlDeleter{curl});
  if (!easy) {
    answer.problem = "cannot start an HTTP exchange";
    return answer;
  }
  curl_slist *list = curl->slistAppend(nullptr, "Content-Type: text/xml; charset=utf-8");
  // Bodies above 1 KB would otherwise wait for a "100 Continue".
  if (list != nullptr)
    list = curl->slistAppend(list, "Expect:");
  std::string authorization;
  if (!bearerToken.empty() && list != nullptr) {
    authorization = "Authorization: Bearer " + bearerToken;
    list = curl->slistAppend(list, authorization.c_str());
    // curl keeps its own copy; ours is wiped at once.
    explicit_bzero(authorization.data(), authorization.size());
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(list, SlistDeleter{curl});
  if (!headers) {
    answer.problem = "out of memory";
    return answer;
  }

  Receiver receiver{&answer.body, limits.maxAnswerBytes};
  char errorBuffer[CURL_ERROR_SIZE] = "";
  CURL *handle = easy.get();
  curl->easySetopt(handle, CURLOPT_URL, url.c_str());
  curl->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  if (body != nullptr) {
    curl->easySetopt(handle, CURLOPT_POST, 1L);
    curl->easySetopt(handle, CURLOPT_POSTFIELDS, body->data());
    curl->easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl->easySetopt(handle, CURLOPT_HTTPGET, 1L);
  }
  curl->easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl->easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl->easySetopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
  curl->easySetopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(limits.maxAnswerBytes));
  // curl takes a proxy from http_proxy, https_proxy, ALL_PROXY and the rest
  // by itself.  A proxy that sees plain http reads the password of a login
  // and the token of every request, so plain http (to loopback only, see
  // isLoopbackUrl) never goes through one.  Over https a proxy may carry the
  // exchange only as a tunnel: CONNECT, then TLS with the hub end to end,
  // its certificate verified as without a proxy.
  if (isHttpsUrl(url)) {
    curl->easySetopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
  } else {
    curl->easySetopt(handle, CURLOPT_PROXY, "");
    curl->easySetopt(handle, CURLOPT_NOPROXY, "*");
  }
  curl->easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl->easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.caCertificates.empty())
    curl->easySetopt(handle, CURLOPT_CAINFO, limits.caCertificates.c_str());
  curl->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl->easySetopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl->easySetopt(handle, CURLOPT_WRITEFUNCTION, receive);
  curl->easySetopt(handle, CURLOPT_WRITEDATA, &receiver);
  curl->easySetopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);

  const CURLcode code = curl->easyPerform(handle);
  if (receiver.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    answer.tooLarge = true;
    answer.body.clear();
    answer.problem = "the answer is larger than " + std::to_string(limits.maxAnswerBytes) +
                     " bytes (see --max-answer-size)";
    return answer;
  }
  if (code != CURLE_OK) {
    answer.body.clear();
    answer.problem = *errorBuffer ? errorBuffer : curl->easyStrerror(code);
    return answer;
  }
  curl->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.answered = true;
  return answer;
}

} // namespace

HttpAnswer postXml(const std::string &url, std::string_view body, const std::string &bearerToken,
                   const HttpLimits &limits) {
  return exchange(url, &body, bearerToken, limits);
}

HttpAnswer getXml(const std::string &url, const HttpLimits &limits) {
  return exchange(url, nullptr, "", limits);
}

} // namespace moncli
