/*
 * The SOAP 1.1 envelopes of docs/exchange.md: reading a request, writing
 * responses and faults.
 */
#ifndef MONHUB_SOAP_ENVELOPE_H
#define MONHUB_SOAP_ENVELOPE_H

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "monhub/engine.h"

namespace monhub {

constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// A request: an Envelope of the SOAP namespace whose Body holds one element,
// the operation.  The text is copied; entities are decoded; a document type
// declaration is refused (no entity of the client's is ever expanded).
class RequestEnvelope {
public:
  // Returns false, with reason, unless body is such an envelope and its
  // operation's local name is operation.
  bool parse(std::string_view body, std::string_view operation, std::string &reason);

  // The character data of the operation's child element of local name name.
  // Returns false, with reason, when there is no such child, more than one,
  // or it holds elements.
  bool childText(std::string_view name, std::string &text, std::string &reason) const;

private:
  pugi::xml_document document_;
  pugi::xml_node operation_;
};

// The statement of a query envelope (POST /soap), its entities decoded;
// false, with reason, when body is not one.
bool statementOfQuery(std::string_view body, std::string &statement, std::string &reason);

// A response envelope around content, which must be well-formed XML.
std::string soapEnvelope(std::string_view content);

// The opening and closing texts of every envelope the hub writes.
extern const std::string_view kEnvelopeHead;
extern const std::string_view kEnvelopeTail;

// A fault: faultcode SOAP-ENV:Client for statuses below 500, SOAP-ENV:Server
// otherwise; reason escaped.
Reply faultReply(int httpStatus, std::string_view reason);

// The fault of a query that got no rowset, with the reason the engine
// knows (Reply::refusal) beside the words it tells the client.
Reply statementFault(StatementRefusal refusal, int httpStatus, std::string_view reason);

// The reason of a 503 for a store that a writer held past the wait.
constexpr std::string_view kBusyReason = "the hub is busy; try again";
// The reason of a 503 for a store the hub cannot reach now.  It names no
// server or address: the session check that meets it comes before a
// client is known.
constexpr std::string_view kStoreUnreachableReason = "the hub cannot reach its store; try again";

} // namespace monhub

#endif
