/*
 * moncli login (docs/exchange.md, "Login"; docs/moncli.md, "Hubs and
 * sessions").
 *
 * The password is read without echo (or from standard input), sent once in
 * the body of POST /login and wiped; only the token that the hub hands back
 * is kept, in the session file, beside the sessions of other hubs, and the
 * hub becomes the current one.  A session of the same hub from an earlier
 * login is ended at the hub: its token would otherwise stay valid there
 * with no copy left to end it.  A password goes over plain http only to a
 * loopback address.
 */
#include <cstdlib>
#include <cstring>

#include "builtin_commands.h"
#include "curl_library.h"
#include "current_hub.h"
#include "http_client.h"
#include "hub_failover.h"
#include "moncli_exit_codes.h"
#include "output_stream.h"
#include "password_reader.h"
#include "problem_report.h"
#include "session_exchange.h"
#include "session_file.h"
#include "soap_answer.h"
#include "tls_option.h"
#include "xml_document.h"

namespace moncli {
namespace {

const char kEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body>";
const char kEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";

bool hasControlCharacter(const std::string &text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return true;
  return false;
}

// What the words of moncli login ask for.
struct LoginRequest {
  std::string hub;
  std::string user;
  bool passwordFromStdin = false;
  std::string caCertificates; // --cacert after the command; empty: the run's
};

// The request of the words after "login", its hub URL normalised; false,
// with the problem shown, for words that make no safe login.
bool readLoginRequest(const Settings &settings, int argc, char **argv, LoginRequest &login) {
  ChosenHub chosen;
  std::string ignored; // a refused session file is replaced by the login
  if (chooseHub(settings, chosen, ignored))
    login.hub = chosen.hub;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (takeCaCertificateOption(word, i, argc, argv, login.caCertificates))
      continue;
    if ((word == "--hub" || word == "--user") && i + 1 < argc) {
      (word == "--hub" ? login.hub : login.user) = argv[++i];
    } else if (word.compare(0, 6, "--hub=") == 0) {
      login.hub = word.substr(6);
    } else if (word.compare(0, 7, "--user=") == 0) {
      login.user = word.substr(7);
    } else if (word == "--password-stdin") {
      login.passwordFromStdin = true;
    } else {
      reportProblem(
          "login: unexpected \"" + printable(word) +
          "\" (usage: moncli login --hub URL --user NAME [--password-stdin] [--cacert FILE])");
      return false;
    }
  }
  if (login.hub.empty() || login.user.empty()) {
    reportProblem("login needs --hub URL (or MONCLI_HUB) and --user NAME");
    return false;
  }
  if (hasControlCharacter(login.user)) {
    reportProblem("login: the user name holds a control character");
    return false;
  }
  login.hub = hubIdentity(login.hub);
  const std::string unsafe = unsafeHubUrl(login.hub);
  if (!unsafe.empty()) {
    reportProblem("login: " + unsafe);
    return false;
  }
  return true;
}

// Ends the session that an earlier login to hub left, if any, at the hub.
// The new session replaces it in the file whatever the hub says: a login
// that cannot end its predecessor says so, since that token stays valid
// until it expires.
void endEarlierSession(const Settings &settings, const std::string &hub) {
  SessionList list;
  std::string problem;
  if (readSessions(list, problem) != SessionFile::Ok)
    return;
  const Session *earlier = list.find(hub);
  if (earlier == nullptr || matchHub(hub, earlier->hubUrl) != HubMatch::Same)
    return;
  std::string member;
  const HttpAnswer answer = postToHub(hub, "/logout", "", earlier->token, loginHttpLimits(settings),
                                      {true, settings.retries}, member);
  for (Session &session : list.sessions)
    explicit_bzero(session.token.data(), session.token.size());
  if (answer.answered && (answer.status == 200 || answer.status == 401))
    return;
  reportProblem("login: could not end the session of the earlier login at " + member + " (" +
                (answer.answered ? "HTTP " + std::to_string(answer.status) : answer.problem) +
                "); its token stays valid at the hub until " +
                (earlier->expires > 0 ? formatTime(earlier->expires) : std::string("it expires")));
}

// The login request's envelope for user and password.
std::string loginEnvelope(const std::string &user, const std::string &password) {
  std::string body = kEnvelopeStart;
  body += "<Login><User>";
  appendEscapedXml(body, user);
  body += "</User><Password>";
  body.reserve(body.size() + 6 * password.size() + 64 + sizeof kEnvelopeEnd);
  appendEscapedXml(body, password);
  body += "</Password></Login>";
  body += kEnvelopeEnd;
  return body;
}

// The session a hub's answer to the login grants; false, with the problem
// shown, when it grants none.  status is the exit status then.
bool grantedSession(const HttpAnswer &answer, const std::string &member, Session &session,
                    int &status) {
  status = kExitFailed;
  if (!answer.answered) {
    reportProblem("login: " + answer.problem);
    return false;
  }
  if (answer.status == 401) {
    reportProblem("login refused: unknown user or wrong password");
    status = kExitNotAuthorised;
    return false;
  }
  if (answer.status == 429) {
    // The hub's reason says how long to wait (its Retry-After header says
    // the same).
    const std::string reason = faultTextOf(answer.body);
    reportProblem("login refused for now: " +
                  (reason.empty() ? std::string("too many failed logins; try again later")
                                  : printable(reason)));
    status = kExitNotAuthorised;
    return false;
  }
  if (answer.status != 200) {
    const std::string reason = faultTextOf(answer.body);
    reportProblem("login: the hub at " + member + " answered HTTP " +
                  std::to_string(answer.status) + (reason.empty() ? "" : ": " + printable(reason)));
    return false;
  }
  session.token = answerField(answer.body, "Token");
  session.expires = std::atoll(answerField(answer.body, "Expires").c_str());
  if (session.token.empty() || hasControlCharacter(session.token)) {
    reportProblem("login: the hub at " + member + " answered without a usable token");
    return false;
  }
  return true;
}

// Keeps session as the current hub's, after the earlier session of its
// hub is ended; the exit status.
int keepSession(const Settings &settings, Session &session) {
  endEarlierSession(settings, session.hubUrl);
  std::string problem;
  const bool stored = updateSessions(
      [&session](SessionList &list, std::string &) {
        list.put(session);
        list.current = session.hubUrl;
        return true;
      },
      RefusedFile::Replace, problem);
  if (!stored) {
    reportProblem("login: " + problem);
    // The session cannot be kept: end it at the hub rather than leave a
    // valid token that nothing holds.
    std::string member;
    postToHub(session.hubUrl, "/logout", "", session.token, loginHttpLimits(settings),
              {true, settings.retries}, member);
    explicit_bzero(session.token.data(), session.token.size());
    return kExitFailed;
  }
  explicit_bzero(session.token.data(), session.token.size());
  if (!problem.empty())
    reportProblem("login: replaced a session file that was refused, and the sessions it held (" +
                  problem + ")");
  std::string done = "Logged in to " + session.hubUrl + " as " + printable(session.user);
  if (session.expires > 0)
    done += "; the session ends " + formatTime(session.expires);
  standardOutput().write(done + ".\n");
  return kExitOk;
}

} // namespace

int runLogin(const Settings &settings, int argc, char **argv) {
  LoginRequest login;
  if (!readLoginRequest(settings, argc, argv, login))
    return kExitUsage;
  std::string problem;
  // Checked before the password is asked for: a session granted and then
  // not kept would stay valid at the hub with no copy left to end it.
  if (!sessionDirectoryUsable(problem)) {
    reportProblem("login: " + problem);
    return kExitFailed;
  }
  std::string password;
  terminal::PasswordRequest request;
  request.fromStandardInput = login.passwordFromStdin;
  if (!terminal::readPassword(request, password, problem)) {
    reportProblem("login: " + problem);
    return kExitUsage;
  }
  std::string body = loginEnvelope(login.user, password);
  explicit_bzero(password.data(), password.size());

  Settings effective = settings;
  if (!login.caCertificates.empty())
    effective.caCertificates = login.caCertificates;
  // A login moves on from a hub that is out of reach or busy, but is never
  // asked twice of one hub.
  std::string member;
  const HttpAnswer answer =
      postToHub(login.hub, "/login", body, "", loginHttpLimits(effective), {false, 0}, member);
  explicit_bzero(body.data(), body.size());
  Session session;
  session.hubUrl = login.hub;
  session.user = login.user;
  int status = kExitFailed;
  if (!grantedSession(answer, member, session, status))
    return status;
  return keepSession(effective, session);
}

} // namespace moncli
