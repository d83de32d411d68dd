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

Exchange exchangeOf(long httpStatus, std::string answer, const std::string &hubDescription) {
  Exchange exchange;
  if (httpStatus == 200 && looksLikeSoapEnvelope(answer)) {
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
