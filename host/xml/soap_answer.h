/*
 * The parts of a hub answer that the host looks for: the first SOAP fault or
 * Rowset element, whichever comes first in document order.  A fault inside a
 * rowset's cells is data, not a fault, so the search stops at the rowset.
 */
#ifndef MONCLI_SOAP_ANSWER_H
#define MONCLI_SOAP_ANSWER_H

#include <string>

#include <pugixml.hpp>

#include "xml_document.h"

namespace moncli {

struct SoapAnswer {
  pugi::xml_node fault;  // empty unless the answer is a fault
  pugi::xml_node rowset; // empty unless the answer holds a rowset
};

SoapAnswer findAnswer(const pugi::xml_document &doc);

// The fault's faultstring (or "unknown reason").
std::string faultReason(const pugi::xml_node &fault);

// The reason of the SOAP fault an answer's text holds; "" when it holds
// none or is no XML.
std::string faultTextOf(const std::string &body);

// The parser status (rowset_status.h) for a failed parseXml.
int parseStatusOf(XmlStatus status);

} // namespace moncli

#endif
