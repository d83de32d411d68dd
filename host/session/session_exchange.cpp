// What login and logout share (see session_exchange.h).
#include "session_exchange.h"

#include <algorithm>

#include "curl_library.h"
#include "hub_failover.h"
#include "problem_report.h"

namespace moncli {

HttpLimits loginHttpLimits(const Settings &settings) {
  HttpLimits limits;
  limits.connectTimeoutMs = settings.connectTimeoutMs;
  limits.totalTimeoutMs = settings.totalTimeoutMs;
  limits.maxAnswerBytes = std::min<std::size_t>(settings.maxAnswerBytes, 1 << 20);
  limits.caCertificates = settings.caCertificates;
  return limits;
}

std::string unsafeHubUrl(const std::string &url) {
  std::string problem;
  if (curlLibrary(problem) == nullptr)
    return problem;
  // Each URL of a list may get the password or the token.
  for (const std::string &hub : hubUrlsOf(url)) {
    if (!isHttpUrl(hub))
      return "\"" + printable(hub) + "\" is not an http or https URL";
    if (!isHttpsUrl(hub) && !isLoopbackUrl(hub))
      return "refusing to send a password to " + hub + " over plain http; use an https URL";
  }
  return hubUrlsOf(url).empty() ? "no hub URL given" : "";
}

} // namespace moncli
