// The hub of this run (see hub_connection.h).
#include "hub_connection.h"

#include <pugixml.hpp>

#include "exchange_status.h"
#include "monhub/engine.h"
#include "problem_report.h"
#include "query_envelope.h"
#include "soap_answer.h"
#include "xml_scanner.h"

namespace moncli {
namespace {
HubConnection *g_activeHub = nullptr;
// How far into an answer its rowset's opening tag is looked for.
constexpr std::size_t kRowsetTagSearch = 4096;

// What a 200 answer that is no SOAP envelope holds instead, for the reason
// of the failure: a refused DOCTYPE (an entity bomb brings one), a refused
// reference and text that is not XML are named as such.
std::string whatIsNotSoap(const std::string &answer) {
  const XmlParseOutcome checked = checkXml(answer);
  const std::string at = " at byte " + std::to_string(checked.offset);
  switch (checked.status) {
  case XmlStatus::DoctypeRefused:
    return "a DOCTYPE" + at + ", which moncli refuses: a DOCTYPE can declare entities";
  case XmlStatus::EntityRefused:
    return "a reference to an undeclared entity" + at + ", which moncli refuses";
  case XmlStatus::Malformed:
    return "text that is not well formed XML (" + printable(checked.reason) + at + ")";
  case XmlStatus::Ok:
  case XmlStatus::NoMemory:
    break;
  }
  return "something that is not SOAP";
}
} // namespace

HubConnection *activeHub() { return g_activeHub; }
void setActiveHub(HubConnection *hub) { g_activeHub = hub; }

bool buildCheckedEnvelope(std::string_view statement, std::string &envelope, Exchange &exchange) {
  envelope = monhub::buildQueryEnvelope(statement);
  std::string problem;
  if (checkQueryEnvelope(envelope, problem))
    return true;
  exchange.status = kExchangeRefused;
  exchange.problem = "the command's request was not sent: " + problem;
  return false;
}

std::string cutRowsetNote(const std::string &answer, const std::string &hubDescription) {
  // The hub writes the rowset's opening tag near the start of its answer;
  // the rows themselves are the plug-in's to read.
  const std::string_view head = std::string_view(answer).substr(0, kRowsetTagSearch);
  std::size_t at = head.find("Rowset ");
  while (at != std::string_view::npos && at > 0 && head[at - 1] != '<' && head[at - 1] != ':')
    at = head.find("Rowset ", at + 1);
  if (at == std::string_view::npos)
    return "";
  const std::size_t end = head.find('>', at);
  if (end == std::string_view::npos)
    return "";
  const std::string_view tag = head.substr(at, end - at);
  if (tag.find(" truncated=\"true\"") == std::string_view::npos)
    return "";
  std::string rows;
  const std::size_t rowsAt = tag.find(" rows=\"");
  if (rowsAt != std::string_view::npos)
    for (std::size_t i = rowsAt + 7; i < tag.size() && tag[i] >= '0' && tag[i] <= '9'; ++i)
      rows += tag[i];
  return hubDescription + " cut its answer" + (rows.empty() ? "" : " at " + rows + " rows") +
         ": its row limit (monhub serve --max-rows N) or the size limit of its answers "
         "(--max-reply BYTES) was reached; narrow the request, or raise the limit at the hub";
}

Exchange exchangeOf(long httpStatus, std::string answer, const std::string &hubDescription) {
  Exchange exchange;
  if (httpStatus == 200 && looksLikeSoapEnvelope(answer)) {
    // Shown after the command's own message, whether or not it could use
    // the rows it got.
    const std::string cut = cutRowsetNote(answer, hubDescription);
    if (!cut.empty())
      addNote(cut);
    exchange.answer = std::move(answer);
    return exchange;
  }
  if (httpStatus == 200) {
    exchange.status = kExchangeUnreadable;
    exchange.problem = hubDescription + " answered with " + whatIsNotSoap(answer);
    return exchange;
  }
  exchange.status =
      httpStatus >= 300 && httpStatus <= 599 ? static_cast<int>(httpStatus) : kExchangeUnreadable;
  std::string reason;
  pugi::xml_document doc;
  if (looksLikeSoapEnvelope(answer) && parseXml(answer, doc).status == XmlStatus::Ok) {
    const SoapAnswer parts = findAnswer(doc);
    if (parts.fault)
      reason = faultReason(parts.fault);
  }
  exchange.problem = hubDescription + " refused the request (HTTP " + std::to_string(httpStatus) +
                     (reason.empty() ? ")" : "): " + printable(reason));
  exchange.answer = std::move(answer);
  return exchange;
}

} // namespace moncli
