/*
 * Reading and writing SOAP envelopes.  Requests are small and parsed with
 * pugixml; namespace prefixes are resolved by hand, since pugixml keeps
 * names as written.
 */
#include "soap_envelope.h"

#include <cstring>

#include "xml_text.h"

namespace monhub {

// The head leaves Body open and the tail closes it, so the two are written as a pair around the
// content. The SOAP-ENV prefix bound here is the one that the fault tags below rely on.
const std::string_view kEnvelopeHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
    "<SOAP-ENV:Body>";
const std::string_view kEnvelopeTail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";

namespace {

// The name without its prefix: "SOAP-ENV:Body" and "Body" both give "Body". The view points into
// the document's own text, so it must not outlive the document.
std::string_view localName(const pugi::xml_node &node) {
  std::string_view name = node.name();
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI bound to node's prefix, looked up through its ancestors.
std::string_view namespaceOf(const pugi::xml_node &node) {
  std::string_view name = node.name();
  std::size_t colon = name.find(':');
  // The declaration to look for: "xmlns:S" for a node named "S:Body", plain "xmlns" for one
  // without a prefix.
  std::string attribute = colon == std::string_view::npos
                              ? std::string("xmlns")
                              : "xmlns:" + std::string(name.substr(0, colon));
  // Starts at the node itself and goes outward, so the nearest declaration wins, as XML scoping
  // requires.
  for (pugi::xml_node at = node; at; at = at.parent()) {
    pugi::xml_attribute binding = at.attribute(attribute.c_str());
    if (binding)
      return binding.value();
  }
  // An unbound prefix gives an empty URI, which the comparisons in parse treat as a mismatch.
  return {};
}

// Gives an empty node both for no element and for more than one, so the caller needs a single
// test. Text between the elements is passed over.
pugi::xml_node onlyElementChild(const pugi::xml_node &parent) {
  pugi::xml_node found;
  for (pugi::xml_node child : parent.children()) {
    if (child.type() != pugi::node_element)
      continue;
    if (found)
      return {};
    found = child;
  }
  return found;
}

} // namespace

bool RequestEnvelope::parse(std::string_view body, std::string_view operation,
                            std::string &reason) {
  // pugixml takes characters that XML 1.0 forbids, raw or as references,
  // and a NUL among them ends the text it hands back: "SELECT 1 AS a&#0;
  // FROM t" would run as "SELECT 1 AS a".  Such a request is not XML.
  if (!isXmlCharData(body)) {
    reason = "malformed request: it holds a character that XML does not allow (a control "
             "character, a NUL or bad UTF-8)";
    return false;
  }
  std::string badReference;
  // The check above sees only raw characters, and "&#0;" is spelled with four allowed ones, so
  // references need this pass of their own.
  if (!referencesOnlyXmlChars(body, badReference)) {
    reason =
        "malformed request: " + badReference + " refers to a character that XML does not allow";
    return false;
  }
  // By default pugixml drops a document type declaration silently; parse_doctype keeps it as a
  // node, so that the loop below can find and refuse it.
  const unsigned flags = pugi::parse_default | pugi::parse_doctype;
  pugi::xml_parse_result result =
      document_.load_buffer(body.data(), body.size(), flags, pugi::encoding_utf8);
  if (!result) {
    reason = std::string("malformed request: ") + result.description() + " at offset " +
             std::to_string(result.offset);
    return false;
  }
  for (pugi::xml_node node : document_.children()) {
    if (node.type() == pugi::node_doctype) {
      reason = "malformed request: a document type declaration is not accepted";
      return false;
    }
  }
  pugi::xml_node envelope = document_.document_element();
  if (localName(envelope) != "Envelope" || namespaceOf(envelope) != kSoapEnvelopeNamespace) {
    reason = "malformed request: not a SOAP 1.1 envelope";
    return false;
  }
  pugi::xml_node body_;
  for (pugi::xml_node child : envelope.children())
    if (child.type() == pugi::node_element && localName(child) == "Body" &&
        namespaceOf(child) == kSoapEnvelopeNamespace)
      body_ = child;
  if (!body_) {
    reason = "malformed request: the envelope has no Body";
    return false;
  }
  // Only a handle into document_, which therefore has to live as long as operation_ is used. The
  // operation is matched by local name alone, whatever its namespace, unlike Envelope and Body.
  operation_ = onlyElementChild(body_);
  if (!operation_ || localName(operation_) != operation) {
    reason = "malformed request: the Body must hold one " + std::string(operation) + " element";
    return false;
  }
  return true;
}

// Reads the operation found by parse, so parse must have succeeded first. When this returns false,
// text may be unchanged or hold only part of the content.
bool RequestEnvelope::childText(std::string_view name, std::string &text,
                                std::string &reason) const {
  pugi::xml_node element;
  for (pugi::xml_node child : operation_.children()) {
    if (child.type() != pugi::node_element || localName(child) != name)
      continue;
    if (element) {
      reason = "malformed request: more than one " + std::string(name) + " element";
      return false;
    }
    element = child;
  }
  if (!element) {
    reason = "malformed request: no " + std::string(name) + " element";
    return false;
  }
  // Text can arrive in several nodes, for instance around a CDATA section, and the pieces are
  // joined in document order. pugixml has already decoded the references. An empty element
  // succeeds with an empty text.
  text.clear();
  for (pugi::xml_node part : element.children()) {
    if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
      text += part.value();
    else if (part.type() == pugi::node_element) {
      reason = "malformed request: " + std::string(name) + " must hold text only";
      return false;
    }
  }
  return true;
}

std::string soapEnvelope(std::string_view content) {
  std::string out;
  out.reserve(kEnvelopeHead.size() + content.size() + kEnvelopeTail.size());
  out.append(kEnvelopeHead).append(content).append(kEnvelopeTail);
  return out;
}

// childText runs only once parse has succeeded. It copies into statement, so the result survives
// the request's document, which ends with this call.
bool statementOfQuery(std::string_view body, std::string &statement, std::string &reason) {
  RequestEnvelope request;
  return request.parse(body, "Query", reason) && request.childText("Statement", statement, reason);
}

Reply faultReply(int httpStatus, std::string_view reason) {
  std::string content = "<SOAP-ENV:Fault><faultcode>";
  // Statuses below 500 blame the sender: 400 gives Client, 503 gives Server.
  content += httpStatus < 500 ? "SOAP-ENV:Client" : "SOAP-ENV:Server";
  content += "</faultcode><faultstring>";
  // The reason is plain text and may quote names from the request, while the rest of content is
  // markup that soapEnvelope copies as it stands.
  appendXmlTextLossy(content, reason);
  content += "</faultstring></SOAP-ENV:Fault>";
  return Reply{httpStatus, soapEnvelope(content)};
}

Reply statementFault(StatementRefusal refusal, int httpStatus, std::string_view reason) {
  Reply reply = faultReply(httpStatus, reason);
  reply.refusal = refusal;
  return reply;
}

// The statement is inserted unchanged, so it must already be XML text, with any less-than sign or
// ampersand escaped, for statementOfQuery to read it back.
std::string buildQueryEnvelope(std::string_view statement) {
  std::string content = "<Query><Statement>";
  content.append(statement);
  content += "</Statement></Query>";
  return soapEnvelope(content);
}

} // namespace monhub
