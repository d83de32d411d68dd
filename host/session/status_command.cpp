/*
 * moncli status (and whoami): which hub commands go to, whose session is
 * kept for it, when it ends, and whether the hub still accepts it; with no
 * hub current, the embedded hub's database.  The token itself is never
 * shown.  Exit status: 0 the hub accepts the session (or the embedded
 * database can be read), 2 no session, one the hub refuses or that has
 * ended, a refused session file, an unreadable database; 8 the hub could
 * not be asked.
 */
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "builtin_commands.h"
#include "current_hub.h"
#include "http_client.h"
#include "moncli_exit_codes.h"
#include "output_options.h"
#include "output_stream.h"
#include "problem_report.h"
#include "session_exchange.h"
#include "session_file.h"
#include "table_writer.h"

namespace moncli {
namespace {

// What status found, in the order it is shown.
struct StatusReport {
  // Being empty also decides the layout: both writers then show the database fields and leave out
  // those of the session.
  std::string hub; // "" for the embedded hub
  HubSource source = HubSource::Embedded;
  // First the name kept with the session, then the one the hub gives, if it gives one.
  std::string user;
  long long expires = 0;
  std::string session; // accepted, refused, ended, none, unknown; "" for the embedded hub
  std::string detail;  // why, for refused, ended, none and unknown
  // Set only for the embedded hub, together with databaseReadable.
  std::string database;
  bool databaseReadable = false;
};

const char *sourceName(HubSource source) {
  switch (source) {
  case HubSource::Named:
    return "option";
  case HubSource::Login:
    return "login";
  case HubSource::Embedded:
    break;
  }
  return "embedded";
}

// Asks the hub of session whether it accepts it; the exit status.
int askHub(const Settings &settings, const Session &session, StatusReport &report) {
  // A session that has run out is settled here, without a request. The end itself counts as ended:
  // with expires 1000 it is over at second 1000. An unknown end, 0, leaves the decision to the
  // hub.
  if (session.expires != 0 && session.expires <= static_cast<long long>(std::time(nullptr))) {
    report.session = "ended";
    report.detail = "the session ended " + formatTime(session.expires) + "; log in again";
    return kExitNotAuthorised;
  }
  const std::string unsafe = unsafeHubUrl(session.hubUrl);
  // Nothing has been posted at this point, so the state is unknown rather than refused. The exit
  // status is still that of a session that cannot be used, not that of a hub that failed to
  // answer.
  if (!unsafe.empty()) {
    report.session = "unknown";
    report.detail = unsafe;
    return kExitNotAuthorised;
  }
  std::string member;
  // The body is empty: the token alone is what the hub is asked to judge.
  const HttpAnswer answer = postToHub(report.hub, "/session", "", session.token,
                                      loginHttpLimits(settings), {true, settings.retries}, member);
  if (answer.answered && answer.status == 200) {
    report.session = "accepted";
    // The hub's own name for the user replaces the stored one, which stays when the answer has no
    // User element.
    const std::string user = answerField(answer.body, "User");
    if (!user.empty())
      report.user = user;
    return kExitOk;
  }
  // Only 401 counts as the hub's refusal. Any other status, such as 500, says nothing about the
  // session and falls through to unknown.
  if (answer.answered && answer.status == 401) {
    report.session = "refused";
    report.detail = "the hub no longer accepts the session; log in again";
    return kExitNotAuthorised;
  }
  report.session = "unknown";
  // The member that answered is named because the hub may be a list, and the user needs to know
  // which one to look at.
  report.detail = answer.answered
                      ? "the hub at " + member + " answered the session check with HTTP " +
                            std::to_string(answer.status)
                      : answer.problem;
  return kExitFailed;
}

// Fills report and returns the exit status. What is learnt about a session goes into report;
// problem is for the cases where there is nothing to report, and runStatus then prints it in place
// of the report.
int examine(const Settings &settings, StatusReport &report, std::string &problem) {
  ChosenHub chosen;
  if (!chooseHub(settings, chosen, problem))
    return kExitNotAuthorised;
  report.source = chosen.source;
  // The embedded hub has no session, so neither the session file nor the network is touched; being
  // able to read the database decides the status.
  if (chosen.source == HubSource::Embedded) {
    report.database = settings.databasePath;
    report.databaseReadable = access(report.database.c_str(), R_OK) == 0;
    return report.databaseReadable ? kExitOk : kExitNotAuthorised;
  }
  report.hub = hubIdentity(chosen.hub);
  SessionList list;
  switch (readSessions(list, problem)) {
  case SessionFile::Unsafe:
  case SessionFile::Unreadable:
    return kExitNotAuthorised;
  // A missing file goes on with an empty list. find then returns null, and the user reads "none"
  // with the login command to use, instead of an error.
  case SessionFile::Missing:
  case SessionFile::Ok:
    break;
  }
  const Session *session = list.find(report.hub);
  int status = kExitNotAuthorised;
  if (session == nullptr) {
    report.session = "none";
    report.detail =
        "not logged in to " + report.hub + " (moncli login --hub " + report.hub + " --user NAME)";
  } else {
    // These are copied out because session points into list and the report outlives it.
    report.user = session->user;
    report.expires = session->expires;
    status = askHub(settings, *session, report);
  }
  // The tokens are wiped only after askHub, which reads one of them through session.
  // explicit_bzero is used since a plain memset of memory about to be freed may be optimised away.
  for (Session &each : list.sessions)
    explicit_bzero(each.token.data(), each.token.size());
  return status;
}

// The separator comes before the name, so an optional field can be left out without leaving a
// stray comma behind.
void writeJsonField(OutputStream &out, const char *name, const std::string &value, bool first) {
  out.write(first ? "{" : ",");
  writeJsonString(out, name);
  out.put(':');
  writeJsonString(out, value.c_str());
}

void writeJson(OutputStream &out, const StatusReport &report) {
  out.write("{");
  writeJsonString(out, "hub");
  out.put(':');
  // Written by hand rather than through writeJsonField, since the value may be null, which must
  // not be quoted.
  if (report.hub.empty())
    out.write("null");
  else
    writeJsonString(out, report.hub.c_str());
  writeJsonField(out, "source", sourceName(report.source), false);
  if (report.hub.empty()) {
    writeJsonField(out, "database", report.database, false);
    out.write(report.databaseReadable ? ",\"databaseReadable\":true"
                                      : ",\"databaseReadable\":false");
  } else {
    writeJsonField(out, "session", report.session, false);
    if (!report.user.empty())
      writeJsonField(out, "user", report.user, false);
    // An unknown end is left out rather than shown as 1970. A known one is given twice, as a
    // number for scripts and as local time for people.
    if (report.expires > 0) {
      out.write(",\"expires\":" + std::to_string(report.expires));
      writeJsonField(out, "expiresText", formatTime(report.expires), false);
    }
    if (!report.detail.empty())
      writeJsonField(out, "detail", report.detail, false);
  }
  out.write("}\n");
}

// Text from the session file, the options or the hub passes through printable before it reaches
// the terminal.
void writeText(OutputStream &out, const StatusReport &report) {
  if (report.hub.empty()) {
    out.write("Hub:       none current; the embedded hub\n");
    out.write("Database:  " + printable(report.database) +
              (report.databaseReadable ? "\n" : " (cannot be read; monhub init creates one)\n"));
    return;
  }
  // The embedded hub has already returned above, so a source other than Login means the hub was
  // named.
  out.write("Hub:       " + printable(report.hub) +
            (report.source == HubSource::Login ? " (current: the last login)\n"
                                               : " (named by --hub or MONCLI_HUB)\n"));
  if (!report.user.empty())
    out.write("User:      " + printable(report.user) + "\n");
  if (report.expires > 0)
    out.write("Expires:   " + formatTime(report.expires) + "\n");
  // "ended" and "none" read well enough as they are; the other states get a longer wording.
  const std::string session = report.session == "accepted"  ? "accepted by the hub"
                              : report.session == "refused" ? "refused by the hub"
                              : report.session == "unknown" ? "not checked"
                                                            : report.session;
  out.write("Session:   " + session +
            (report.detail.empty() ? "" : ": " + printable(report.detail)) + "\n");
}

} // namespace

int runStatus(const Settings &settings, int argc, char **argv) {
  // The format chosen for the whole run is the default; an option here overrides it, and the last
  // one given wins.
  OutputFormat format = outputOptions().format;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Stays empty for an unknown word, for -o without a value and for an unknown format name, so
    // that one check below catches all three.
    std::optional<OutputFormat> named;
    if ((word == "-o" || word == "--output") && i + 1 < argc)
      named = outputFormatNamed(argv[++i]);
    else if (word.compare(0, 9, "--output=") == 0)
      named = outputFormatNamed(word.substr(9));
    if (!named) {
      reportProblem("status: unexpected \"" + printable(word) +
                    "\" (usage: moncli status [-o table|json])");
      return kExitUsage;
    }
    format = *named;
  }
  StatusReport report;
  std::string problem;
  const int status = examine(settings, report, problem);
  // The status from examine is kept, so a script can still tell the cases apart when only a
  // problem is printed.
  if (!problem.empty()) {
    reportProblem("status: " + problem);
    return status;
  }
  if (format == OutputFormat::Json)
    writeJson(standardOutput(), report);
  else
    writeText(standardOutput(), report);
  return status;
}

} // namespace moncli
