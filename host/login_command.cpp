/*
 * moncli login and moncli logout (docs/exchange.md, "Login").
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
#include "diagnostics.h"
#include "exit_codes.h"
#include "http_client.h"
#include "output_stream.h"
#include "password_input.h"
#include "session_store.h"
#include "soap_answer.h"
#include "xml_document.h"

namespace moncli {
namespace {

const char kEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body>";
const char kEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";

HttpLimits limitsOf(const Settings &settings) {
  HttpLimits limits;
  limits.connectTimeoutMs = settings.connectTimeoutMs;
  limits.totalTimeoutMs = settings.totalTimeoutMs;
  // The user's setting can lower the limit but not raise it above 1 MiB, 1048576 bytes.
  limits.maxAnswerBytes = std::min<std::size_t>(settings.maxAnswerBytes, 1 << 20);
  limits.caCertificates = settings.caCertificates;
  return limits;
}

bool hasControlCharacter(const std::string &text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return true;
  return false;
}

// The text of the first element named name in an answer; "" when none.
std::string answerField(const std::string &answer, const char *name) {
  pugi::xml_document doc;
  // An answer that is not XML gives the same empty string as one without the element, so callers
  // have one case to handle.
  if (parseXml(answer, doc).status != XmlStatus::Ok)
    return "";
  const pugi::xml_node node =
      findFirstElement(doc, [name](const pugi::xml_node &n) { return hasName(n, name); });
  return node ? textContent(node) : "";
}

// Returns a copy of the reason, as the nodes live only as long as doc. An empty result means no
// readable fault, and callers then use their own wording.
std::string faultOf(const std::string &answer) {
  pugi::xml_document doc;
  if (parseXml(answer, doc).status != XmlStatus::Ok)
    return "";
  const SoapAnswer parts = findAnswer(doc);
  return parts.fault ? faultReason(parts.fault) : "";
}

// Why url may not carry a password or token, or "" when it may.
std::string unsafeHubUrl(const std::string &url) {
  std::string problem;
  // Comes first because the URL checks below call into curl; when the library is not available,
  // its own problem text is the answer.
  if (curlLibrary(problem) == nullptr)
    return problem;
  if (!isHttpUrl(url))
    return "\"" + printable(url) + "\" is not an http or https URL";
  // Plain http to localhost passes, while plain http to any other host is refused.
  if (!isHttpsUrl(url) && !isLoopbackUrl(url))
    return "refusing to send a password to " + url + " over plain http; use an https URL";
  return "";
}

std::string formatTime(long long seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local;
  char text[64];
  // A time that cannot be converted, or whose text does not fit, is shown as the plain number.
  if (localtime_r(&when, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local) == 0)
    return std::to_string(seconds);
  return text;
}

} // namespace

// Everything that can be refused locally is checked before the password is read, so a usage error
// never costs the user a prompt. Each exit after that point leaves the password and the request
// body wiped.
int runLogin(const Settings &settings, int argc, char **argv) {
  std::string hub = settings.hubUrl;
  std::string user;
  bool passwordFromStdin = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Takes the next word as the value. An option that comes last has none, fails this test and
    // ends in the usage message; a repeated option replaces the earlier value.
    if ((word == "--hub" || word == "--user") && i + 1 < argc) {
      (word == "--hub" ? hub : user) = argv[++i];
    } else if (word.compare(0, 6, "--hub=") == 0) {
      hub = word.substr(6);
    } else if (word.compare(0, 7, "--user=") == 0) {
      user = word.substr(7);
    } else if (word == "--password-stdin") {
      passwordFromStdin = true;
    } else {
      reportProblem("login: unexpected \"" + printable(word) +
                    "\" (usage: moncli login --hub URL --user NAME [--password-stdin])");
      return kExitUsage;
    }
  }
  if (hub.empty() || user.empty()) {
    reportProblem("login needs --hub URL (or MONCLI_HUB) and --user NAME");
    return kExitUsage;
  }
  // XML 1.0 cannot carry most control characters, even escaped, and the name is sent inside an XML
  // body.
  if (hasControlCharacter(user)) {
    reportProblem("login: the user name holds a control character");
    return kExitUsage;
  }
  // Normalised before the check, so that the URL judged here is exactly the one that gets the
  // password and is stored in the session.
  hub = normalizedHubUrl(hub);
  const std::string unsafe = unsafeHubUrl(hub);
  if (!unsafe.empty()) {
    reportProblem("login: " + unsafe);
    return kExitUsage;
  }

  std::string password;
  std::string problem;
  if (!readPassword(passwordFromStdin, password, problem)) {
    reportProblem("login: " + problem);
    return kExitUsage;
  }
  std::string body = kEnvelopeStart;
  body += "<Login><User>";
  appendEscapedXml(body, user);
  body += "</User><Password>";
  // Must precede the password. An escaped character takes up to 6 bytes, so 10 characters need at
  // most 60; the 64 covers the closing tags. If the string had to grow later, its old block would
  // be freed with the password still in it.
  body.reserve(body.size() + 6 * password.size() + 64 + sizeof kEnvelopeEnd);
  appendEscapedXml(body, password);
  body += "</Password></Login>";
  body += kEnvelopeEnd;
  explicit_bzero(password.data(), password.size());

  const HttpAnswer answer = postXml(hub + "/login", body, "", limitsOf(settings));
  // Only possible now, since curl reads the body in place during the transfer.
  explicit_bzero(body.data(), body.size());
  // No HTTP answer arrived at all; the statuses below come from a hub that did respond.
  if (!answer.answered) {
    reportProblem("login: cannot reach the hub at " + hub + ": " + answer.problem);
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
  // Includes redirects, which postXml does not follow.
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
  // A missing or unreadable time becomes 0, and the closing message then leaves out when the
  // session ends.
  session.expires = std::atoll(answerField(answer.body, "Expires").c_str());
  // The token later goes into a header line, where a line break would start another header.
  if (session.token.empty() || hasControlCharacter(session.token)) {
    reportProblem("login: the hub at " + hub + " answered without a usable token");
    return kExitFailed;
  }
  if (!writeSession(session, problem)) {
    // The token is wiped on this path as well as after a successful write, and problem does not
    // depend on it.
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

// Treats a missing session as success, so logging out twice does no harm. Only a failure to remove
// the file makes the command fail.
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
  // The token is held to the same URL rule as the password. A session file that exists but was not
  // read as Ok skips the hub and is still removed below.
  if (state == SessionFile::Ok && unsafeHubUrl(session.hubUrl).empty()) {
    // Ending the session at the hub is a courtesy: the file goes either way.
    const HttpAnswer answer =
        postXml(session.hubUrl + "/logout", "", session.token, limitsOf(settings));
    // Any HTTP status counts as an answer here, so only a failed exchange is reported.
    if (!answer.answered)
      reportProblem("logout: cannot reach the hub at " + session.hubUrl + " (" + answer.problem +
                    "); the local session is removed anyway");
  }
  explicit_bzero(session.token.data(), session.token.size());
  if (!removeSession(problem)) {
    reportProblem("logout: " + problem);
    return kExitFailed;
  }
  // The hub's URL may be empty when the session file could not be read, and the message then names
  // no hub.
  standardOutput().write(
      "Logged out" + (session.hubUrl.empty() ? std::string() : " of " + session.hubUrl) + ".\n");
  return kExitOk;
}

} // namespace moncli
