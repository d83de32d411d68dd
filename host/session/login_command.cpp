/*
 * moncli login (docs/exchange.md, "Login").
 *
 * The password is read without echo (or from standard input), sent once in
 * the body of POST /login and wiped; only the token that the hub hands back
 * is kept, in the session file.  A password goes over plain http only to a
 * loopback address.
 */
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "builtin_commands.h"
#include "curl_library.h"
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

// The text of the first element named name in an answer; "" when none.
std::string answerField(const std::string &answer, const char *name) {
  pugi::xml_document doc;
  if (parseXml(answer, doc).status != XmlStatus::Ok)
    return "";
  const pugi::xml_node node =
      findFirstElement(doc, [name](const pugi::xml_node &n) { return hasName(n, name); });
  return node ? textContent(node) : "";
}

std::string faultOf(const std::string &answer) {
  pugi::xml_document doc;
  if (parseXml(answer, doc).status != XmlStatus::Ok)
    return "";
  const SoapAnswer parts = findAnswer(doc);
  return parts.fault ? faultReason(parts.fault) : "";
}

std::string formatTime(long long seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local;
  char text[64];
  if (localtime_r(&when, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0)
    return std::to_string(seconds);
  return text;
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
  login.hub = settings.hubUrl;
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
  login.hub = normalizedHubList(login.hub);
  const std::string unsafe = unsafeHubUrl(login.hub);
  if (!unsafe.empty()) {
    reportProblem("login: " + unsafe);
    return false;
  }
  return true;
}

} // namespace

int runLogin(const Settings &settings, int argc, char **argv) {
  LoginRequest login;
  if (!readLoginRequest(settings, argc, argv, login))
    return kExitUsage;
  const std::string &hub = login.hub;
  const std::string &user = login.user;

  std::string password;
  std::string problem;
  terminal::PasswordRequest request;
  request.fromStandardInput = login.passwordFromStdin;
  if (!terminal::readPassword(request, password, problem)) {
    reportProblem("login: " + problem);
    return kExitUsage;
  }
  std::string body = kEnvelopeStart;
  body += "<Login><User>";
  appendEscapedXml(body, user);
  body += "</User><Password>";
  body.reserve(body.size() + 6 * password.size() + 64 + sizeof kEnvelopeEnd);
  appendEscapedXml(body, password);
  body += "</Password></Login>";
  body += kEnvelopeEnd;
  explicit_bzero(password.data(), password.size());

  Settings effective = settings;
  if (!login.caCertificates.empty())
    effective.caCertificates = login.caCertificates;
  // A login moves on from a hub that is out of reach or busy, but is never
  // asked twice of one hub.
  HubList hubs(hub);
  const HubPost post = hubs.post("/login", body, "", loginHttpLimits(effective), {false, 0});
  const HttpAnswer &answer = post.answer;
  explicit_bzero(body.data(), body.size());
  if (!post.answered) {
    reportProblem("login: " + post.problem);
    return kExitFailed;
  }
  if (answer.status == 401) {
    reportProblem("login refused: unknown user or wrong password");
    return kExitNotAuthorised;
  }
  if (answer.status == 429) {
    // The hub's reason says how long to wait (its Retry-After header says
    // the same).
    const std::string reason = faultOf(answer.body);
    reportProblem("login refused for now: " +
                  (reason.empty() ? std::string("too many failed logins; try again later")
                                  : printable(reason)));
    return kExitNotAuthorised;
  }
  if (answer.status != 200) {
    const std::string reason = faultOf(answer.body);
    reportProblem("login: the hub at " + hub + " answered HTTP " + std::to_string(answer.status) +
                  (reason.empty() ? "" : ": " + printable(reason)));
    return kExitFailed;
  }
  Session session;
  session.hubUrl = hub;
  session.user = user;
  session.token = answerField(answer.body, "Token");
  session.expires = std::atoll(answerField(answer.body, "Expires").c_str());
  if (session.token.empty() || hasControlCharacter(session.token)) {
    reportProblem("login: the hub at " + hub + " answered without a usable token");
    return kExitFailed;
  }
  if (!writeSession(session, problem)) {
    explicit_bzero(session.token.data(), session.token.size());
    reportProblem("login: " + problem);
    return kExitFailed;
  }
  explicit_bzero(session.token.data(), session.token.size());
  std::string done = "Logged in to " + hub + " as " + printable(user);
  if (session.expires > 0)
    done += "; the session ends " + formatTime(session.expires);
  standardOutput().write(done + ".\n");
  return kExitOk;
}

} // namespace moncli
