/*
 * Routing and the session endpoints.
 */
#include "hub_service.h"

#include <strings.h>

#include <openssl/crypto.h>

#include "build_info.h"
#include "client_address.h"
#include "soap_envelope.h"
#include "xml_text.h"

namespace monhub {

namespace {

constexpr const char *kLoginRefused = "login refused: unknown user or wrong password";
constexpr const char *kNoSession = "no valid session; log in first";
constexpr const char *kNoSuchEndpoint = "no such endpoint: use /soap, /login, /logout or /session";
// For load balancers and service managers; no session needed.
constexpr std::string_view kHealthPath = "/healthz";
constexpr std::string_view kReadinessPath = "/readyz";
// The version alone: no build, host or store detail for an unauthenticated caller.
constexpr std::string_view kVersionPath = "/version";
// For a metrics collector, when serve's --metrics switches it on.
constexpr std::string_view kMetricsPath = "/metrics";
constexpr const char *kMetricsRefused =
    "metrics are served to loopback clients only, or to those that send the metrics token";
constexpr const char *kReadinessProbe = "SELECT 1 AS ready FROM Q7SRV.INODESTS LIMIT 0";
constexpr const char *kChecksBusy = "the hub is busy checking other logins; try again";
constexpr int kChecksBusyRetrySeconds = 1;

Reply retryLater(Reply reply, std::chrono::seconds wait) {
  reply.retryAfterSeconds = static_cast<int>(wait.count());
  return reply;
}

// The same answer whichever key waits, the address or the user's name.
Reply backedOff(std::chrono::seconds wait) {
  return retryLater(faultReply(429, "too many failed logins; try again in " +
                                        std::to_string(wait.count()) + " s"),
                    wait);
}

// The answer to a request that the hub failed before it had one.  On
// /soap the query got no rowset: the reply says why, and it is counted as
// the engine's refusals are.
Reply failedRequest(HubMetrics *metrics, std::string_view path, StatementRefusal refusal,
                    int status, std::string_view reason) {
  if (path != "/soap")
    return faultReply(status, reason);
  if (metrics != nullptr)
    metrics->statementRefused(refusal);
  return statementFault(refusal, status, reason);
}

std::string element(const char *name, std::string_view text) {
  std::string out = "<" + std::string(name) + ">";
  appendXmlTextLossy(out, text);
  out += "</" + std::string(name) + ">";
  return out;
}

} // namespace

std::string_view bearerToken(std::string_view authorization) {
  constexpr std::string_view kScheme = "Bearer ";
  if (authorization.size() <= kScheme.size() ||
      strncasecmp(authorization.data(), kScheme.data(), kScheme.size()) != 0)
    return {};
  std::string_view token = authorization.substr(kScheme.size());
  while (!token.empty() && token.front() == ' ')
    token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ')
    token.remove_suffix(1);
  return token;
}

std::string_view HubService::methodFor(std::string_view path) {
  return path == kHealthPath || path == kReadinessPath || path == kVersionPath ||
                 path == kMetricsPath
             ? "GET"
             : "POST";
}

const char *HubService::contentTypeFor(std::string_view path, int status) {
  return path == kMetricsPath && status == 200 ? "text/plain; version=0.0.4; charset=utf-8"
                                               : "text/xml; charset=utf-8";
}

Reply HubService::handle(const HubRequest &request) {
  RequestOutcome outcome;
  return handle(request, outcome);
}

void HubService::served(const ServedRequest &request) {
  if (metrics_ != nullptr)
    metrics_->requestServed(hubPathOf(request.path), request.status, request.duration);
  if (log_ != nullptr)
    log_->request(RequestLogEntry{request.clientAddress, request.method, request.path,
                                  request.status, request.bytes, request.duration, request.user});
}

Reply HubService::handle(const HubRequest &request, RequestOutcome &outcome) {
  if (request.path == kMetricsPath && !metricsAccess_.enabled)
    return faultReply(404, kNoSuchEndpoint);
  const std::string_view method = methodFor(request.path);
  if (request.method != method)
    return faultReply(405, "only " + std::string(method) + " is served");
  try {
    if (request.path == kHealthPath)
      return health();
    if (request.path == kReadinessPath)
      return readiness();
    if (request.path == kVersionPath)
      return version();
    if (request.path == kMetricsPath)
      return metrics(request);
    if (request.path == "/soap")
      return query(request.authorization, request.body, outcome.user);
    if (request.path == "/login")
      return login(request.clientAddress, request.body, outcome.user);
    if (request.path == "/logout")
      return logout(request.authorization);
    if (request.path == "/session")
      return session(request.authorization, outcome.user);
    return faultReply(404, kNoSuchEndpoint);
  } catch (const StoreError &e) {
    if (e.busy())
      return failedRequest(metrics_, request.path, StatementRefusal::Busy, 503, kBusyReason);
    if (e.unreachable())
      return failedRequest(metrics_, request.path, StatementRefusal::Busy, 503,
                           kStoreUnreachableReason);
    return failedRequest(metrics_, request.path, StatementRefusal::Failed, 500,
                         std::string("the hub failed: ") + e.what());
  } catch (const std::exception &e) {
    return failedRequest(metrics_, request.path, StatementRefusal::Failed, 500,
                         std::string("the hub failed: ") + e.what());
  }
}

Reply HubService::health() { return Reply{200, soapEnvelope("<HealthResponse/>")}; }

Reply HubService::version() {
  return Reply{200, soapEnvelope("<VersionResponse>" + element("Version", buildinfo::version()) +
                                 "</VersionResponse>")};
}

Reply HubService::readiness() {
  // The two stores a request needs: the hub's tables through the engine,
  // under its rules, and the credentials through a session check.
  Reply probe = engine_.execute(kReadinessProbe);
  if (probe.httpStatus != 200)
    return faultReply(503, "not ready: the hub cannot read its store");
  try {
    sessions_.userOf(std::string(64, '0'));
  } catch (const std::exception &) {
    return faultReply(503, "not ready: the hub cannot read its credentials");
  }
  return Reply{200, soapEnvelope("<ReadyResponse/>")};
}

Reply HubService::metrics(const HubRequest &request) {
  bool allowed;
  if (metricsAccess_.token.empty()) {
    allowed = isLoopbackAddress(std::string(request.clientAddress));
  } else {
    // Compared in constant time, so that the answer's timing tells a
    // guesser nothing of how much of the token was right.
    const std::string_view given = bearerToken(request.authorization);
    allowed = given.size() == metricsAccess_.token.size() &&
              CRYPTO_memcmp(given.data(), metricsAccess_.token.data(), given.size()) == 0;
  }
  if (!allowed)
    return faultReply(403, kMetricsRefused);
  if (metrics_ == nullptr)
    return faultReply(404, kNoSuchEndpoint);
  return Reply{200, metrics_->scrape()};
}

Reply HubService::login(std::string_view clientAddress, std::string_view body,
                        std::string &loggedUser) {
  RequestEnvelope request;
  std::string reason;
  std::string user;
  std::string password;
  if (!request.parse(body, "Login", reason) || !request.childText("User", user, reason) ||
      !request.childText("Password", password, reason))
    return faultReply(400, reason);
  // Logged only when it could be a user's name: not a made-up text of
  // any length, nor one that looks like a password typed in the wrong field.
  if (isValidUserName(user))
    loggedUser = user;
  // A login that must wait is answered before it waits for a check, and
  // asked again once it has one: others may have failed meanwhile.
  if (auto wait = throttle_.waitOf(clientAddress, user); wait.count() != 0)
    return throttled(wait);
  {
    CountingSemaphore::Permit check = throttle_.checkPermit();
    if (!check)
      return retryLater(faultReply(503, kChecksBusy),
                        std::chrono::seconds(kChecksBusyRetrySeconds));
    if (auto wait = throttle_.begin(clientAddress, user); wait.count() != 0)
      return throttled(wait);
    if (!users_.checkPassword(user, password)) {
      if (metrics_ != nullptr)
        metrics_->loginFailed();
      return faultReply(401, kLoginRefused);
    }
  }
  throttle_.succeeded(clientAddress, user);
  NewSession session = sessions_.open(user);
  return Reply{200, soapEnvelope("<LoginResponse>" + element("Token", session.token) +
                                 element("Expires", std::to_string(session.expires)) +
                                 "</LoginResponse>")};
}

Reply HubService::logout(std::string_view authorization) {
  if (!sessions_.end(std::string(bearerToken(authorization))))
    return faultReply(401, kNoSession);
  return Reply{200, soapEnvelope("<LogoutResponse/>")};
}

Reply HubService::session(std::string_view authorization, std::string &loggedUser) {
  auto user = sessions_.userOf(std::string(bearerToken(authorization)));
  if (!user)
    return faultReply(401, kNoSession);
  loggedUser = *user;
  return Reply{200,
               soapEnvelope("<SessionResponse>" + element("User", *user) + "</SessionResponse>")};
}

Reply HubService::query(std::string_view authorization, std::string_view body,
                        std::string &loggedUser) {
  auto user = sessions_.userOf(std::string(bearerToken(authorization)));
  if (!user)
    return faultReply(401, kNoSession);
  loggedUser = std::move(*user);
  Reply reply = engine_.query(body);
  if (metrics_ != nullptr)
    if (auto refusal = statementRefusalOf(reply))
      metrics_->statementRefused(*refusal);
  return reply;
}

Reply HubService::throttled(std::chrono::seconds wait) {
  if (metrics_ != nullptr)
    metrics_->loginThrottled();
  return backedOff(wait);
}

} // namespace monhub
