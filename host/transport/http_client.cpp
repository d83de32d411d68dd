// POST of XML to the hub through libcurl (see http_client.h), which is
// loaded at the first use (see curl_library.h).
#include "http_client.h"

#include <cerrno>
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

// How a failed transfer failed, for the choice of moving on to another hub
// and for the user's message.
HttpFailure failureOf(const CurlLibrary &curl, CURL *handle, CURLcode code) {
  switch (code) {
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_CONNECT:
    return HttpFailure::Unreachable;
  case CURLE_OPERATION_TIMEDOUT: {
    // The connect timeout and the total one end with the same code; no
    // connection made means the hub was never reached.
    curl_off_t connected = 0;
    curl.easyGetinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
    return connected == 0 ? HttpFailure::Unreachable : HttpFailure::Broken;
  }
  case CURLE_SSL_CACERT_BADFILE:
    return HttpFailure::CaFile;
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
    return HttpFailure::Certificate;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_ENGINE_NOTFOUND:
  case CURLE_SSL_ENGINE_SETFAILED:
  case CURLE_SSL_ENGINE_INITFAILED:
    return HttpFailure::Tls;
  default:
    return HttpFailure::Broken;
  }
}

// "1 s", "2.5 s".
std::string secondsText(long ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0')
      fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

// The reason of a failed transfer: the system's word for a refused or
// unreachable connection ("connection refused"), else libcurl's own.
std::string reasonOf(const CurlLibrary &curl, CURL *handle, CURLcode code,
                     const char *errorBuffer) {
  long osError = 0;
  curl.easyGetinfo(handle, CURLINFO_OS_ERRNO, &osError);
  if (code == CURLE_COULDNT_CONNECT && osError != 0) {
    std::string reason = std::strerror(static_cast<int>(osError));
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
        (reason.size() < 2 || !(reason[1] >= 'A' && reason[1] <= 'Z')))
      reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
  }
  return *errorBuffer ? errorBuffer : curl.easyStrerror(code);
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
  if (curl == nullptr) {
    answer.failure = HttpFailure::NoLibrary;
    return answer;
  }
  std::unique_ptr<CURL, CurlDeleter> easy(curl->easyInit(), CurlDeleter{curl});
  if (!easy) {
    answer.failure = HttpFailure::Broken;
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
    answer.failure = HttpFailure::Broken;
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
    answer.failure = HttpFailure::TooLarge;
    answer.body.clear();
    answer.problem = "the answer is larger than " + std::to_string(limits.maxAnswerBytes) +
                     " bytes (see --max-answer-size)";
    return answer;
  }
  if (code != CURLE_OK) {
    answer.body.clear();
    answer.failure = failureOf(*curl, handle, code);
    answer.problem = answer.failure == HttpFailure::Unreachable && code == CURLE_OPERATION_TIMEDOUT
                         ? "no connection within " + secondsText(limits.connectTimeoutMs) +
                               " (--connect-timeout)"
                         : reasonOf(*curl, handle, code, errorBuffer);
    return answer;
  }
  curl->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_off_t retryAfter = -1;
  if (curl->easyGetinfo(handle, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
    answer.retryAfterSeconds = static_cast<long>(retryAfter);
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
