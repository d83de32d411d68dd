/*
 * One hub behind several URLs: "--hub URL1,URL2,..." names monhub
 * processes that serve one store, any of which may answer any request.
 *
 * A request goes to the hub that answered last (at first the first URL)
 * and moves on to the next URL, round the list once, when a hub cannot be
 * reached (the connection is refused, times out or has no route; the host
 * name does not resolve) or answers 503.  It never moves on after an
 * answer (a refusal, 401, or a fault: another hub of the same store would
 * say the same), nor after a TLS failure: a certificate that cannot be
 * verified is a refusal of its own, and trying the next URL would only
 * hide it.  Nor after a failure once connected (a reset, a timeout, an
 * answer cut short or too large): the hub may have the request already.
 *
 * A request that may be repeated (every query and session check; never a
 * login) is asked again when every hub that answered said 503, up to
 * retries more times, after a wait: the shortest Retry-After the hubs
 * sent, else 0.5 s doubled each time, never more than kMaxRetryWaitMs.
 *
 * Every hub asked, what it did, and which one answered go to the trace
 * (unit hub_failover.cpp, label askHubs).
 */
#ifndef MONCLI_HUB_FAILOVER_H
#define MONCLI_HUB_FAILOVER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "http_client.h"

namespace moncli {

constexpr long kMaxRetryWaitMs = 5'000;

struct HubRetries {
  bool repeatable = true; // false: never asked twice (a login)
  int retries = 2;        // further rounds after the first, for 503 only
};

// How a request to the hubs of a list ended.
struct HubPost {
  // true: answer is a hub's HTTP answer other than 503, from url.
  // false: problem says, for the user, why no hub gave one; answer is the
  // last that came (a 503, or the failure of the last hub asked).
  bool answered = false;
  HttpAnswer answer;
  std::string url;
  std::string problem;
};

class HubList {
public:
  explicit HubList(std::string_view setting);

  const std::vector<std::string> &urls() const { return m_urls; }
  // The normalised list, for messages and sessions.
  const std::string &text() const { return m_text; }

  // POSTs body to path (e.g. "/soap") of the hubs in the order above.
  HubPost post(std::string_view path, std::string_view body, const std::string &bearerToken,
               const HttpLimits &limits, const HubRetries &retries);

private:
  std::vector<std::string> m_urls;
  std::string m_text;
  std::size_t m_current = 0; // the hub that answered last
};

// The user's text for a transfer that got no answer from url: "no answer
// from URL: connection refused", the certificate problem with the way to
// name a CA, or "cannot get an answer from the hub at URL: reason".
std::string noAnswerProblem(const std::string &url, const HttpAnswer &answer);

} // namespace moncli

#endif
