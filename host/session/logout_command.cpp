/*
 * moncli logout (docs/exchange.md, "Login"): the session ends at the hub
 * when the hub can be reached, and its file goes in any case.
 */
#include <cstring>

#include "builtin_commands.h"
#include "http_client.h"
#include "hub_failover.h"
#include "moncli_exit_codes.h"
#include "output_stream.h"
#include "problem_report.h"
#include "session_exchange.h"
#include "session_file.h"
#include "tls_option.h"

namespace moncli {

int runLogout(const Settings &settings, int argc, char **argv) {
  Settings effective = settings;
  for (int i = 1; i < argc; ++i)
    if (!takeCaCertificateOption(argv[i], i, argc, argv, effective.caCertificates)) {
      reportProblem("logout: unexpected \"" + printable(argv[i]) +
                    "\" (usage: moncli logout [--cacert FILE])");
      return kExitUsage;
    }
  Session session;
  std::string problem;
  const SessionFile state = readSession(session, problem);
  if (state == SessionFile::Missing) {
    standardOutput().write("Not logged in.\n");
    return kExitOk;
  }
  if (state == SessionFile::Ok && unsafeHubUrl(session.hubUrl).empty()) {
    // Ending the session at the hub is a courtesy: the file goes either way.
    HubList hubs(session.hubUrl);
    const HubPost post = hubs.post("/logout", "", session.token, loginHttpLimits(effective),
                                   {true, settings.retries});
    if (!post.answered)
      reportProblem("logout: " + post.problem + "; the local session is removed anyway");
  }
  explicit_bzero(session.token.data(), session.token.size());
  if (!removeSession(problem)) {
    reportProblem("logout: " + problem);
    return kExitFailed;
  }
  standardOutput().write(
      "Logged out" + (session.hubUrl.empty() ? std::string() : " of " + session.hubUrl) + ".\n");
  return kExitOk;
}

} // namespace moncli
