/*
 * The endpoints of a remote hub (docs/exchange.md), apart from HTTP itself:
 * a request in, a reply out.  /soap runs queries for a valid session;
 * /login, /logout and /session manage sessions; /healthz, /readyz and
 * /version need none.  Logins are slowed down
 * after failures and their password checks bounded (login_throttle.h).
 */
#ifndef MONHUB_HUB_SERVICE_H
#define MONHUB_HUB_SERVICE_H

#include <string_view>

#include "login_throttle.h"
#include "monhub/engine.h"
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

class HubService {
public:
  HubService(Engine &engine, UserStore &users, SessionStore &sessions, LoginThrottle &throttle)
      : engine_(engine), users_(users), sessions_(sessions), throttle_(throttle) {}

  // Never throws: a failure of the store comes back as a fault.
  Reply handle(const HubRequest &request);

  // The one method path is served with: GET for the health and version endpoints, POST
  // for every other.
  static std::string_view methodFor(std::string_view path);

private:
  Reply health();
  Reply readiness();
  Reply version();
  Reply login(std::string_view clientAddress, std::string_view body);
  Reply logout(std::string_view authorization);
  Reply session(std::string_view authorization);
  Reply query(std::string_view authorization, std::string_view body);

  Engine &engine_;
  UserStore &users_;
  SessionStore &sessions_;
  LoginThrottle &throttle_;
};

// The token of an "Authorization: Bearer TOKEN" header, or empty.
std::string_view bearerToken(std::string_view authorization);

} // namespace monhub

#endif
