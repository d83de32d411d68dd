// POST of XML to the hub through libcurl (see http_client.h).
#include "http_client.h"

#include <cstring>
#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

namespace moncli {
namespace {

// What the write callback needs across calls. The flag tells postXml that the limit, not some
// other write error, ended the transfer.
struct Receiver {
  std::string *body;
  std::size_t limit;
  bool tooLarge = false;
};

size_t receive(char *data, size_t size, size_t count, void *user) {
  auto *receiver = static_cast<Receiver *>(user);
  const std::size_t n = size * count;
  // The body never exceeds the limit, so the subtraction cannot wrap, while adding n to the size
  // could. With a limit of 100 and 90 bytes held, 10 more are taken and 11 are refused whole.
  if (n > receiver->limit - receiver->body->size()) {
    receiver->tooLarge = true;
    return 0; // makes curl stop with a write error
  }
  receiver->body->append(data, n);
  return n;
}

// Concurrent first callers wait here until the one initialisation is done, so no transfer starts
// before it.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// The scheme and host of url, through curl's own URL parser.
bool urlParts(const std::string &url, std::string &scheme, std::string &host) {
  CURLU *handle = curl_url();
  if (handle == nullptr)
    return false;
  // Without flags the parser does not supply a missing scheme, so a bare host name fails here.
  bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char *part = nullptr;
  if (ok && curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = part;
    // The text belongs to curl's allocator and is released with curl_free once copied.
    curl_free(part);
  } else {
    ok = false;
  }
  part = nullptr;
  if (ok && curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl_free(part);
  } else {
    ok = false;
  }
  curl_url_cleanup(handle);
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

// Decides from the URL's text alone and looks no name up: apart from "localhost", a name counts as
// not loopback even if it would resolve to such an address.
bool isLoopbackUrl(const std::string &url) {
  std::string scheme, host;
  if (!urlParts(url, scheme, host))
    return false;
  if (strcasecmp(host.c_str(), "localhost") == 0)
    return true;
  // An IPv6 host comes with its brackets, which inet_pton does not accept.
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

// Sets answered only when an exchange was completed, whatever its HTTP status; in every other case
// problem says why and the body is empty.
HttpAnswer postXml(const std::string &url, std::string_view body, const std::string &bearerToken,
                   const HttpLimits &limits) {
  HttpAnswer answer;
  initialiseCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    answer.problem = "cannot start an HTTP exchange";
    return answer;
  }
  curl_slist *list = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
  // Bodies above 1 KB would otherwise wait for a "100 Continue".
  if (list != nullptr)
    list = curl_slist_append(list, "Expect:");
  std::string authorization;
  if (!bearerToken.empty() && list != nullptr) {
    authorization = "Authorization: Bearer " + bearerToken;
    list = curl_slist_append(list, authorization.c_str());
    // curl keeps its own copy; ours is wiped at once.
    explicit_bzero(authorization.data(), authorization.size());
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(list);
  if (!headers) {
    answer.problem = "out of memory";
    return answer;
  }

  // curl keeps only pointers to the receiver, the error buffer and the header list, so all three
  // must outlive the transfer.
  Receiver receiver{&answer.body, limits.maxAnswerBytes};
  char errorBuffer[CURL_ERROR_SIZE] = "";
  CURL *handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect comes back as an ordinary status, so the body and the token go to no address but
  // the given one.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // curl reads the body in place without copying it, and the explicit size is needed because a
  // string_view need not end in a zero byte.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
  // Stops an answer whose announced length is over the limit; receive counts the bytes of one that
  // announces none.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(limits.maxAnswerBytes));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.caCertificates.empty())
    curl_easy_setopt(handle, CURLOPT_CAINFO, limits.caCertificates.c_str());
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);

  const CURLcode code = curl_easy_perform(handle);
  // Tested before the general error, since a refusal by receive would otherwise be reported as a
  // mere write error.
  if (receiver.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    answer.tooLarge = true;
    answer.body.clear();
    answer.problem = "the answer is larger than " + std::to_string(limits.maxAnswerBytes) +
                     " bytes (see --max-answer-size)";
    return answer;
  }
  if (code != CURLE_OK) {
    answer.body.clear();
    // The buffer holds the more specific text but may be left empty, and then the code's general
    // description serves.
    answer.problem = *errorBuffer ? errorBuffer : curl_easy_strerror(code);
    return answer;
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.answered = true;
  return answer;
}

} // namespace moncli
