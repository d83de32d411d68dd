/*
 * The endpoints of a remote hub (docs/exchange.md), apart from HTTP itself:
 * a request in, a reply out.  /soap runs queries for a valid session;
 * /login, /logout and /session manage sessions; /healthz, /readyz and
 * /version need none.  Logins are slowed down
 * after failures and their password checks bounded (login_throttle.h).
 * /metrics, when switched on, answers a metrics collector (metrics.h): on
 * loopback only, or to whoever shows the metrics token (never a session's).
 * Every answered request is counted and logged through served().
 */
#ifndef MONHUB_HUB_SERVICE_H
#define MONHUB_HUB_SERVICE_H

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "login_throttle.h"
#include "metrics.h"
#include "monhub/engine.h"
#include "request_log.h"
#include "session_store.h"
#include "user_store.h"

namespace monhub {

struct HubRequest {
  std::string_view method;
  std::string_view path;
  std::string_view authorization; // the Authorization header, or empty
  std::string_view body;
  std::string_view clientAddress = {}; // "192.0.2.7", "2001:db8::7"; what logins are throttled by
};

// What a request's handling found out beside its reply.
struct RequestOutcome {
  std::string user; // the session's user, or the name a login gave; empty for none
};

// A request as it was answered, for the counters and the log.
struct ServedRequest {
  std::string_view clientAddress;
  std::string_view method;
  std::string_view path;
  int status = 0;
  std::size_t bytes = 0;
  std::chrono::nanoseconds duration{0};
  std::string_view user;
};

// Who may read /metrics.  Off unless enabled; then loopback clients only,
// or, with a token, any client that sends it as "Authorization: Bearer
// TOKEN" (and none without it, loopback included).
struct MetricsAccess {
  bool enabled = false;
  std::string token;
};

class HubService {
public:
  HubService(Engine &engine, UserStore &users, SessionStore &sessions, LoginThrottle &throttle)
      : engine_(engine), users_(users), sessions_(sessions), throttle_(throttle) {}

  // Where requests are counted and logged (either may be null), and who
  // may read the counters; before the first request.
  void observe(HubMetrics *metrics, HubLog *log, MetricsAccess access = {}) {
    metrics_ = metrics;
    log_ = log;
    metricsAccess_ = std::move(access);
  }

  // Never throws: a failure of the store comes back as a fault.
  Reply handle(const HubRequest &request);
  Reply handle(const HubRequest &request, RequestOutcome &outcome);

  // Counts and logs a request once its answer is queued, and the
  // connections as they open and close.
  void served(const ServedRequest &request);
  void connectionOpened() {
    if (metrics_ != nullptr)
      metrics_->connectionOpened();
  }
  void connectionClosed() {
    if (metrics_ != nullptr)
      metrics_->connectionClosed();
  }

  // The content type of an answer of path.
  static const char *contentTypeFor(std::string_view path, int status);

  // The one method path is served with: GET for the health and version endpoints, POST
  // for every other.
  static std::string_view methodFor(std::string_view path);

private:
  Reply health();
  Reply readiness();
  Reply version();
  Reply metrics(const HubRequest &request);
  Reply login(std::string_view clientAddress, std::string_view body, std::string &user);
  Reply logout(std::string_view authorization);
  Reply session(std::string_view authorization, std::string &user);
  Reply query(std::string_view authorization, std::string_view body, std::string &user);
  Reply throttled(std::chrono::seconds wait);

  Engine &engine_;
  UserStore &users_;
  SessionStore &sessions_;
  LoginThrottle &throttle_;
  HubMetrics *metrics_ = nullptr;
  HubLog *log_ = nullptr;
  MetricsAccess metricsAccess_;
};

// The token of an "Authorization: Bearer TOKEN" header, or empty.
std::string_view bearerToken(std::string_view authorization);

} // namespace monhub

#endif
