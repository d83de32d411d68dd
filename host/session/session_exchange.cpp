// What login, logout and status share (see session_exchange.h).
#include "session_exchange.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "curl_library.h"
#include "hub_identity.h"
#include "problem_report.h"
#include "soap_answer.h"
#include "xml_document.h"

namespace moncli {

// Holds what a session command needs around one POST to the hub: limits, a check of the address,
// the exchange, and readers for the answer. A caller asks unsafeHubUrl first and posts only when
// it returns "", because postToHub makes no such check itself. The answer's body then goes to
// answerField, and times to formatTime. Failures come back as text or as an unanswered HttpAnswer.
HttpLimits loginHttpLimits(const Settings &settings) {
  HttpLimits limits;
  limits.connectTimeoutMs = settings.connectTimeoutMs;
  limits.totalTimeoutMs = settings.totalTimeoutMs;
  limits.maxAnswerBytes = std::min<std::size_t>(settings.maxAnswerBytes, 1 << 20);
  limits.caCertificates = settings.caCertificates;
  return limits;
}

std::string unsafeHubUrl(const std::string &hub) {
  std::string problem;
  // The library is loaded before the URL is split and judged, so that a failure to load it is
  // reported as such and not as a bad URL.
  if (curlLibrary(problem) == nullptr)
    return problem;
  const std::vector<std::string> members = hubMembers(hub);
  if (members.empty())
    return "\"" + printable(hub) + "\" is not an http or https URL";
  // One bad member refuses the whole list, since a failover could reach it.
  for (const std::string &url : members) {
    if (!isHttpUrl(url))
      return "\"" + printable(url) + "\" is not an http or https URL";
    if (!isHttpsUrl(url) && !isLoopbackUrl(url))
      return "refusing to send a password or token to " + printable(url) +
             " over plain http; use an https URL";
  }
  return "";
}

HttpAnswer postToHub(const std::string &hub, const char *path, std::string_view body,
                     const std::string &token, const HttpLimits &limits, const HubRetries &retries,
                     std::string &member) {
  HubList hubs(hub);
  HubPost post = hubs.post(path, body, token, limits, retries);
  // With no URL tried, the caller still gets a name to show.
  member = post.url.empty() ? hub : post.url;
  HttpAnswer answer = std::move(post.answer);
  if (!post.answered) {
    answer.answered = false;
    answer.problem = post.problem;
  }
  return answer;
}

std::string answerField(const std::string &answer, const char *name) {
  pugi::xml_document doc;
  // An answer that cannot be parsed gives "", the same as a missing or empty element.
  if (parseXml(answer, doc).status != XmlStatus::Ok)
    return "";
  const pugi::xml_node node =
      findFirstElement(doc, [name](const pugi::xml_node &n) { return hasName(n, name); });
  return node ? textContent(node) : "";
}

std::string formatTime(long long seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local;
  char text[64];
  // When the time cannot be converted, or its text does not fit, the plain number is shown
  // instead.
  if (localtime_r(&when, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0)
    return std::to_string(seconds);
  return text;
}

} // namespace moncli
