/*
 * Sends SOAP requests to a hub over one libcurl handle per HttpExchange and times them. post and
 * get set the request up on the handle and both end in perform, where keep gathers the answer in
 * m_received before it moves into the reply. Handle and buffer are reused from request to request,
 * so an object can serve just one thread at a time.
 */
#include "http_exchange.h"

#include <chrono>

#include <gtest/gtest.h>

namespace {

// libcurl may call this several times for one answer, with data that has no terminator, hence the
// explicit length. Returning anything but the size offered would make curl abort the transfer.
size_t keep(char *data, size_t size, size_t count, void *user) {
  static_cast<std::string *>(user)->append(data, size * count);
  return size * count;
}

// Works in one pass, so the ampersands it writes are not escaped again: a<b&c becomes
// a&lt;b&amp;c. Quotes stay as they are, which suits element text but not attribute values.
std::string escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

const char kEnvelopeOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body>";
const char kEnvelopeClose[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

} // namespace

HttpExchange::HttpExchange(bool freshConnections, long timeoutMs) : m_curl(curl_easy_init()) {
  // Keeps curl's timeouts from using signals, which do not mix with clients running in several
  // threads.
  curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, keep);
  // The handle keeps this address, so the object must stay where it is.
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_received);
  if (freshConnections)
    curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);
}

HttpExchange::~HttpExchange() { curl_easy_cleanup(m_curl); }

HttpReply HttpExchange::post(const std::string &url, const std::string &body,
                             const std::string &token) {
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
  // curl does not copy the body; it only has to last until perform returns. The explicit size lets
  // a body contain zero bytes.
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_slist *headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
  // No "Expect: 100-continue" pause before large bodies.
  headers = curl_slist_append(headers, "Expect:");
  const std::string authorization = "Authorization: Bearer " + token;
  if (!token.empty())
    headers = curl_slist_append(headers, authorization.c_str());
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
  HttpReply reply = perform();
  // The handle outlives the list, so it must drop its pointer before the list is freed.
  curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  return reply;
}

HttpReply HttpExchange::get(const std::string &url) {
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  // Turns a handle that has posted before back to GET.
  curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
  return perform();
}

HttpReply HttpExchange::perform() {
  HttpReply reply;
  // A failed transfer may have left part of an answer here.
  m_received.clear();
  const auto start = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(m_curl);
  reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // An error status such as 503 is still CURLE_OK, and counts as answered; on a curl failure
  // status stays 0 and any partial body is left out.
  if (code != CURLE_OK) {
    reply.why = curl_easy_strerror(code);
    return reply;
  }
  reply.answered = true;
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body.swap(m_received);
  return reply;
}

std::string loginToken(const std::string &hubUrl, const std::string &user,
                       const std::string &password) {
  HttpExchange client;
  const HttpReply reply =
      client.post(hubUrl + "/login", std::string(kEnvelopeOpen) + "<Login><User>" + escaped(user) +
                                         "</User><Password>" + escaped(password) +
                                         "</Password></Login>" + kEnvelopeClose);
  const std::size_t open = reply.body.find("<Token>");
  const std::size_t close = reply.body.find("</Token>");
  EXPECT_EQ(reply.status, 200) << reply.why << reply.body;
  if (open == std::string::npos || close == std::string::npos)
    return "";
  // 7 is the length of <Token>: with open at 10 and close at 21, the token is the 4 characters
  // from 17.
  return reply.body.substr(open + 7, close - open - 7);
}

std::string queryEnvelope(const std::string &statement) {
  return std::string(kEnvelopeOpen) + "<Query><Statement>" + escaped(statement) +
         "</Statement></Query>" + kEnvelopeClose;
}
