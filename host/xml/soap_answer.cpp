// Finding the fault or rowset of a hub answer (see soap_answer.h).
#include "soap_answer.h"

#include "rowset_status.h"

namespace moncli {
// A single search matches both names, so the first of the two in document order ends it.
SoapAnswer findAnswer(const pugi::xml_document &doc) {
  SoapAnswer answer;
  const pugi::xml_node found = findFirstElement(doc, [](const pugi::xml_node &node) {
    return hasName(node, "Fault") || hasName(node, "Rowset");
  });
  // When nothing matched, found is the empty node and lands in rowset, so both members then test
  // false.
  if (found && hasName(found, "Fault"))
    answer.fault = found;
  else
    answer.rowset = found;
  return answer;
}

std::string faultReason(const pugi::xml_node &fault) {
  // Only direct children of the fault count; a faultstring nested deeper is passed over.
  for (pugi::xml_node child = fault.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && hasName(child, "faultstring"))
      return textContent(child);
  return "unknown reason";
}

int parseStatusOf(XmlStatus status) {
  switch (status) {
  case XmlStatus::Ok:
    return kParseOk;
  case XmlStatus::Malformed:
    return kParseMalformed;
  case XmlStatus::DoctypeRefused:
  case XmlStatus::EntityRefused:
    return kParseDoctypeRefused;
  case XmlStatus::NoMemory:
    return kParseNoMemory;
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return kParseMalformed;
}

std::string faultTextOf(const std::string &body) {
  pugi::xml_document doc;
  // The status must be checked before the search, since a failed parse leaves no tree to rely on.
  if (body.empty() || parseXml(body, doc).status != XmlStatus::Ok)
    return "";
  const SoapAnswer parts = findAnswer(doc);
  return parts.fault ? faultReason(parts.fault) : "";
}

} // namespace moncli
