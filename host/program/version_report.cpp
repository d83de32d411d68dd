// moncli --version (see version_report.h).
#include "version_report.h"

#include <algorithm>
#include <cstdlib>

#include "build_info.h"
#include "child_value_parser.h"
#include "http_client.h"
#include "hub_failover.h"
#include "hub_identity.h"
#include "moncli_exit_codes.h"
#include "output_stream.h"
#include "problem_report.h"
#include "table_writer.h"

namespace moncli {
namespace {

// GET /version answers a few hundred bytes.
constexpr std::size_t kMaxVersionAnswer = 64 * 1024;
constexpr std::size_t kMaxVersionLength = 64;

// The ranges are spelled out so that the locale has no say. writeText prints an accepted version
// without printable(), so control characters and spaces must stay excluded here.
bool isVersionCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-' || c == '_' || c == '~';
}

// One hub's reply to the version question. askHub fills either version or problem, never both, and
// the writers and the exit status depend on whether version is set.
struct HubVersion {
  std::string url;
  std::optional<std::string> version;
  std::string problem; // why there is no version
};

// The version of the first hub of the setting's list that answers.
HubVersion askHub(const Settings &settings) {
  HubVersion hub;
  HttpLimits limits;
  limits.connectTimeoutMs = settings.connectTimeoutMs;
  limits.totalTimeoutMs = settings.totalTimeoutMs;
  // The setting can only lower the cap: its default of 512 MiB becomes 65536 bytes here, while a
  // smaller setting is kept.
  limits.maxAnswerBytes = std::min(settings.maxAnswerBytes, kMaxVersionAnswer);
  limits.caCertificates = settings.caCertificates;
  HttpAnswer answer;
  // Only a hub that gives no answer passes the question on to the next; any HTTP status, even an
  // error, ends the search. After the loop url and answer belong to the same hub, the last one
  // tried, so the problem texts below name the right one.
  for (const std::string &url : hubMembers(settings.hubUrl)) {
    hub.url = url;
    answer = getXml(url + "/version", limits);
    if (answer.answered)
      break;
  }
  // Still empty when hubMembers found no member in the setting, so the loop never ran.
  if (hub.url.empty()) {
    hub.problem = "no hub URL given";
  } else if (!answer.answered) {
    hub.problem = noAnswerProblem(hub.url, answer);
  } else if (answer.status != 200) {
    hub.problem = "the hub at " + hub.url + " answered GET /version with HTTP " +
                  std::to_string(answer.status) +
                  (answer.status == 404 ? " (a monhub older than this moncli)" : "");
  } else {
    hub.version = versionInAnswer(answer.body);
    if (!hub.version)
      hub.problem = "the hub at " + hub.url + " answered GET /version without a version";
  }
  return hub;
}

// Writes one member of an object, with a comma before it unless it is the first. The name goes out
// unescaped, so it must be a plain literal; the value passes through writeJsonString.
void writeJsonField(OutputStream &out, const char *name, const std::string &value, bool first) {
  if (!first)
    out.put(',');
  out.put('"');
  out.write(name);
  out.write("\":");
  writeJsonString(out, value.c_str());
}

// A null hub leaves out the "hub" member altogether, whereas a hub without a version still appears
// with its url and a null version.
void writeJson(OutputStream &out, const HubVersion *hub) {
  out.write("{\"moncli\":{");
  writeJsonField(out, "version", buildinfo::version(), true);
  writeJsonField(out, "commit", buildinfo::commit(), false);
  writeJsonField(out, "date", buildinfo::date(), false);
  out.put('}');
  if (hub != nullptr) {
    out.write(",\"hub\":{");
    writeJsonField(out, "url", hub->url, true);
    if (hub->version)
      writeJsonField(out, "version", *hub->version, false);
    else
      out.write(",\"version\":null");
    out.put('}');
  }
  out.write("}\n");
}

void writeText(OutputStream &out, const HubVersion *hub) {
  out.write(std::string("moncli ") + buildinfo::version() + " (commit " + buildinfo::commit() +
            ", " + buildinfo::date() + ")\n");
  // A hub without a version gets no line here; reportVersion reports its problem instead.
  if (hub != nullptr && hub->version)
    out.write("hub " + printable(hub->url) + ": monhub " + *hub->version + "\n");
}

} // namespace

std::optional<std::string> versionInAnswer(const std::string &answer) {
  char *value = nullptr;
  if (findChildValue("VersionResponse", "Version", answer.c_str(), &value) != 0 || value == nullptr)
    return std::nullopt;
  std::string version = value;
  // The copy is taken first and the C string freed at once, so the refusals below have nothing
  // left to release.
  std::free(value);
  // The empty text needs its own test, because all_of is true for an empty range.
  if (version.empty() || version.size() > kMaxVersionLength ||
      !std::all_of(version.begin(), version.end(), isVersionCharacter))
    return std::nullopt;
  return version;
}

// The URL check and the hub query both come before the first output, so a usage error leaves
// standard output empty. A hub problem is reported only after the report is written, which is how
// moncli's own version appears even when the hub fails.
int reportVersion(const Settings &settings, OutputFormat format) {
  std::optional<HubVersion> hub;
  if (!settings.hubUrl.empty()) {
    if (!isHttpUrl(settings.hubUrl)) {
      reportProblem("--hub: \"" + printable(settings.hubUrl) + "\" is no http or https URL");
      return kExitUsage;
    }
    hub = askHub(settings);
  }
  OutputStream &out = standardOutput();
  // Points into the local optional, which outlives both writers.
  const HubVersion *shown = hub ? &*hub : nullptr;
  if (format == OutputFormat::Json)
    writeJson(out, shown);
  else
    writeText(out, shown);
  if (hub && !hub->version) {
    reportProblem(printable(hub->problem));
    return kExitFailed;
  }
  return kExitOk;
}

} // namespace moncli
