/*
 * moncli logout (docs/exchange.md, "Login"): the session ends at the hub
 * when the hub can be reached, and its file goes in any case.
 */
#include <cstring>

#include "builtin_commands.h"
#include "http_client.h"
#include "moncli_exit_codes.h"
#include "output_stream.h"
#include "problem_report.h"
#include "session_exchange.h"
#include "session_file.h"

namespace moncli {

int runLogout(const Settings &settings, int argc, char **argv) {
  if (argc > 1) {
    reportProblem("logout: unexpected \"" + printable(argv[1]) + "\" (usage: moncli logout)");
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
    const HttpAnswer answer =
        postXml(session.hubUrl + "/logout", "", session.token, loginHttpLimits(settings));
    if (!answer.answered)
      reportProblem("logout: cannot reach the hub at " + session.hubUrl + " (" + answer.problem +
                    "); the local session is removed anyway");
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
