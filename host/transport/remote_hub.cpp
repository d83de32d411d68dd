/*
 * A remote hub: monhub over HTTP (docs/exchange.md).  The session token of
 * this hub's login goes with every request, and only to the hub that issued
 * it (session_file.h); over plain http it goes only to a loopback address.
 */
#include <cstring>
#include <ctime>

#include "exchange_status.h"
#include "http_client.h"
#include "hub_connection.h"
#include "problem_report.h"
#include "session_file.h"

namespace moncli {
namespace {

class RemoteHub : public HubConnection {
public:
  explicit RemoteHub(const Settings &settings) : m_url(hubIdentity(settings.hubUrl)) {
    m_limits.connectTimeoutMs = settings.connectTimeoutMs;
    m_limits.totalTimeoutMs = settings.totalTimeoutMs;
    m_limits.maxAnswerBytes = settings.maxAnswerBytes;
    m_limits.caCertificates = settings.caCertificates;
  }

  bool isAuthorised(std::string &problem) override {
    const std::string token = sessionToken(problem);
    if (token.empty())
      return false;
    const HttpAnswer answer = postXml(m_url + "/session", "", token, m_limits);
    if (answer.answered && answer.status == 200)
      return true;
    if (answer.answered && answer.status == 401) {
      problem = "the hub at " + m_url + " no longer accepts your session; log in again";
      return false;
    }
    // Only the hub can refuse a session.  A hub that cannot be reached, or
    // that fails the check itself, has not refused the user: telling them to
    // log in again would send them the wrong way.  The command goes on, and
    // its request fails with this reason, without a second wait for the hub.
    m_hubFailure = answer.answered
                       ? "the hub at " + m_url + " answered the session check with HTTP " +
                             std::to_string(answer.status)
                       : "cannot reach the hub at " + m_url + ": " + answer.problem;
    return true;
  }

  Exchange query(std::string_view statement) override {
    Exchange exchange;
    if (!m_hubFailure.empty()) {
      exchange.status = kExchangeUnreachable;
      exchange.problem = m_hubFailure;
      return exchange;
    }
    std::string envelope;
    if (!buildCheckedEnvelope(statement, envelope, exchange))
      return exchange;
    std::string ignored;
    HttpAnswer answer = postXml(m_url + "/soap", envelope, sessionToken(ignored), m_limits);
    if (!answer.answered) {
      exchange.status = answer.tooLarge ? kExchangeTooLarge : kExchangeUnreachable;
      exchange.problem = "cannot get an answer from the hub at " + m_url + ": " + answer.problem;
      return exchange;
    }
    return exchangeOf(answer.status, std::move(answer.body), description());
  }

  std::string description() const override { return "the hub at " + m_url; }

private:
  std::string m_hubFailure; // why the session check could not be answered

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
    if (!isHttpsUrl(m_url) && !isLoopbackUrl(m_url)) {
      problem =
          "refusing to send the session token to " + m_url + " over plain http; use an https URL";
      return "";
    }
    return m_session.token;
  }

  std::string m_url;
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
