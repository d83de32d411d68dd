/*
 * moncli logout [--hub URL] [--all] [--force] (docs/moncli.md, "Hubs and
 * sessions").
 *
 * A session is removed from the file only once its hub has ended it (or
 * says it had no such session): while the hub cannot be reached, the local
 * copy is the only way left to end a token that is still valid there, so
 * it stays for the next try unless --force gives it up.
 */
#include <cstring>

#include "builtin_commands.h"
#include "current_hub.h"
#include "http_client.h"
#include "moncli_exit_codes.h"
#include "output_stream.h"
#include "problem_report.h"
#include "session_exchange.h"
#include "session_file.h"
#include "soap_answer.h"
#include "tls_option.h"

namespace moncli {
namespace {

const char kUsage[] = "usage: moncli logout [--hub URL | --all] [--force] [--cacert FILE]";

struct LogoutRequest {
  std::string hub; // "" with all
  bool all = false;
  bool force = false;
  std::string caCertificates; // --cacert, or "" for the run's
};

bool readLogoutRequest(int argc, char **argv, LogoutRequest &logout) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (takeCaCertificateOption(word, i, argc, argv, logout.caCertificates))
      continue;
    if (word == "--hub" && i + 1 < argc)
      logout.hub = argv[++i];
    else if (word.compare(0, 6, "--hub=") == 0)
      logout.hub = word.substr(6);
    else if (word == "--all")
      logout.all = true;
    else if (word == "--force")
      logout.force = true;
    else {
      reportProblem("logout: unexpected \"" + printable(word) + "\" (" + kUsage + ")");
      return false;
    }
  }
  if (logout.all && !logout.hub.empty()) {
    reportProblem(std::string("logout: --all and --hub exclude each other (") + kUsage + ")");
    return false;
  }
  return true;
}

// Ends session at its hub; true when the hub has no such session any more.
bool endAtHub(const Settings &settings, const Session &session, std::string &problem) {
  const std::string unsafe = unsafeHubUrl(session.hubUrl);
  if (!unsafe.empty()) {
    problem = unsafe;
    return false;
  }
  std::string member;
  const HttpAnswer answer = postToHub(session.hubUrl, "/logout", "", session.token,
                                      loginHttpLimits(settings), {true, settings.retries}, member);
  if (answer.answered && (answer.status == 200 || answer.status == 401))
    return true; // 401: the hub had ended it already (expired, or its password changed)
  if (!answer.answered) {
    problem = answer.problem;
  } else {
    const std::string reason = faultTextOf(answer.body);
    problem = "the hub at " + member + " answered HTTP " + std::to_string(answer.status) +
              (reason.empty() ? "" : ": " + printable(reason));
  }
  return false;
}

// Ends each session of hubs at its hub and removes the ones ended (all of
// them with force); the exit status.
int logOut(const Settings &settings, const std::vector<Session> &sessions, bool force) {
  int status = kExitOk;
  std::vector<std::string> removed;
  for (const Session &session : sessions) {
    std::string problem;
    if (endAtHub(settings, session, problem)) {
      removed.push_back(session.hubUrl);
      standardOutput().write("Logged out of " + session.hubUrl + ".\n");
      continue;
    }
    status = kExitFailed;
    if (force) {
      removed.push_back(session.hubUrl);
      reportProblem("logout: " + problem + "; the local session is removed (--force), but its " +
                    "token stays valid at the hub until " +
                    (session.expires > 0 ? formatTime(session.expires) : "it expires"));
    } else {
      reportProblem("logout: " + problem + "; the session is kept, so that logout can be " +
                    "tried again (--force removes it anyway)");
    }
  }
  if (removed.empty())
    return status;
  std::string problem;
  const bool written = updateSessions(
      [&removed](SessionList &list, std::string &) {
        for (const std::string &hub : removed)
          list.remove(hub);
        return true;
      },
      RefusedFile::Keep, problem);
  if (!written) {
    reportProblem("logout: " + problem);
    return kExitFailed;
  }
  return status;
}

} // namespace

int runLogout(const Settings &settings, int argc, char **argv) {
  LogoutRequest logout;
  if (!readLogoutRequest(argc, argv, logout))
    return kExitUsage;
  SessionList list;
  std::string problem;
  const SessionFile state = readSessions(list, problem);
  if (state == SessionFile::Unsafe || state == SessionFile::Unreadable) {
    reportProblem("logout: " + problem);
    return kExitNotAuthorised;
  }
  std::vector<Session> ending;
  if (logout.all) {
    ending = list.sessions;
  } else {
    std::string hub = logout.hub;
    if (hub.empty()) {
      ChosenHub chosen;
      if (chooseHub(settings, chosen, problem))
        hub = chosen.hub;
    }
    if (hub.empty()) {
      standardOutput().write("Not logged in to any hub: no hub is current (logout --hub URL "
                             "names one, logout --all ends every session).\n");
      return kExitOk;
    }
    const Session *session = list.find(hub);
    if (session == nullptr) {
      standardOutput().write("Not logged in to " + hubIdentity(hub) + ".\n");
      return kExitOk;
    }
    ending.push_back(*session);
  }
  if (ending.empty())
    standardOutput().write("Not logged in to any hub.\n");
  Settings effective = settings;
  if (!logout.caCertificates.empty())
    effective.caCertificates = logout.caCertificates;
  const int status = logOut(effective, ending, logout.force);
  for (Session &session : ending)
    explicit_bzero(session.token.data(), session.token.size());
  for (Session &session : list.sessions)
    explicit_bzero(session.token.data(), session.token.size());
  return status;
}

} // namespace moncli
