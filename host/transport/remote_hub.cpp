/*
 * A remote hub: monhub over HTTP (docs/exchange.md), behind one URL or
 * several (hub_failover.h).  The session token of this hub's login goes
 * with every request, and only to the hub that issued it (the URLs of its
 * login, session_file.h); over plain http it goes only to a loopback
 * address.
 */
#include <cstring>
#include <ctime>

#include "exchange_status.h"
#include "http_client.h"
#include "hub_connection.h"
#include "hub_failover.h"
#include "problem_report.h"
#include "session_file.h"

namespace moncli {
namespace {

class RemoteHub : public HubConnection {
public:
  explicit RemoteHub(const Settings &settings)
      : m_hubs(settings.hubUrl), m_url(m_hubs.text()), m_retries{true, settings.retries} {
    m_limits.connectTimeoutMs = settings.connectTimeoutMs;
    m_limits.totalTimeoutMs = settings.totalTimeoutMs;
    m_limits.maxAnswerBytes = settings.maxAnswerBytes;
    m_limits.caCertificates = settings.caCertificates;
  }

  bool isAuthorised(std::string &problem) override {
    const std::string token = sessionToken(problem);
    if (token.empty())
      return false;
    const HubPost post = m_hubs.post("/session", "", token, m_limits, m_retries);
    if (post.answered && post.answer.status == 200)
      return true;
    if (post.answered && post.answer.status == 401) {
      problem = "the hub at " + post.url + " no longer accepts your session; log in again";
      return false;
    }
    // Only the hub can refuse a session.  A hub that cannot be reached, or
    // that fails the check itself, has not refused the user: telling them to
    // log in again would send them the wrong way.  The command goes on, and
    // its request fails with this reason, without a second wait for the hub.
    m_hubFailure = post.answered
                       ? "the hub at " + post.url + " answered the session check with HTTP " +
                             std::to_string(post.answer.status)
                       : post.problem;
    m_hubFailureStatus = statusOf(post);
    return true;
  }

  Exchange query(std::string_view statement) override {
    Exchange exchange;
    if (!m_hubFailure.empty()) {
      exchange.status = m_hubFailureStatus;
      exchange.problem = m_hubFailure;
      return exchange;
    }
    std::string envelope;
    if (!buildCheckedEnvelope(statement, envelope, exchange))
      return exchange;
    std::string ignored;
    HubPost post = m_hubs.post("/soap", envelope, sessionToken(ignored), m_limits, m_retries);
    if (!post.answered) {
      exchange.status = statusOf(post);
      exchange.problem = post.problem;
      return exchange;
    }
    return exchangeOf(post.answer.status, std::move(post.answer.body), "the hub at " + post.url);
  }

  std::string description() const override { return "the hub at " + m_url; }

private:
  // The exchange status of a request that no hub answered.
  static int statusOf(const HubPost &post) {
    if (post.answered)
      return post.answer.status >= 300 && post.answer.status <= 599
                 ? static_cast<int>(post.answer.status)
                 : kExchangeUnreadable;
    if (post.answer.answered)
      return static_cast<int>(post.answer.status); // 503 from every hub
    return post.answer.tooLarge ? kExchangeTooLarge : kExchangeUnreachable;
  }

  HubList m_hubs;
  std::string m_hubFailure; // why the session check could not be answered
  int m_hubFailureStatus = kExchangeUnreachable;

  // The token to send to this hub, or "" with problem set.
  std::string sessionToken(std::string &problem) {
    if (!m_sessionRead) {
      m_sessionRead = true;
      SessionList list;
      m_sessionState = readSessions(list, m_sessionProblem);
      if (const Session *session = list.find(m_url))
        m_session = *session;
      for (Session &each : list.sessions)
        explicit_bzero(each.token.data(), each.token.size());
    }
    switch (m_sessionState) {
    case SessionFile::Unsafe:
    case SessionFile::Unreadable:
      problem = m_sessionProblem;
      return "";
    case SessionFile::Missing:
    case SessionFile::Ok:
      break;
    }
    if (m_session.token.empty()) {
      problem = "not logged in to " + m_url + " (moncli login --hub " + m_url + " --user NAME)";
      return "";
    }
    if (m_session.expires != 0 && m_session.expires <= static_cast<long long>(std::time(nullptr))) {
      problem = "your session with the hub at " + m_url + " has ended; log in again";
      return "";
    }
    for (const std::string &url : m_hubs.urls())
      if (!isHttpsUrl(url) && !isLoopbackUrl(url)) {
        problem =
            "refusing to send the session token to " + url + " over plain http; use an https URL";
        return "";
      }
    return m_session.token;
  }

  std::string m_url; // the normalised list
  HubRetries m_retries;
  HttpLimits m_limits;
  bool m_sessionRead = false;
  SessionFile m_sessionState = SessionFile::Missing;
  Session m_session;
  std::string m_sessionProblem;
};

} // namespace

std::unique_ptr<HubConnection> makeRemoteHub(const Settings &settings) {
  return std::make_unique<RemoteHub>(settings);
}

} // namespace moncli
