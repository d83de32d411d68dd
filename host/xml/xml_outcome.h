/*
 * The outcome of reading an XML text, shared by the host's two readers: the
 * DOM reader for small texts (xml_document.h) and the streaming scanner for
 * hub answers (xml_scanner.h).
 */
#ifndef MONCLI_XML_OUTCOME_H
#define MONCLI_XML_OUTCOME_H

#include <cstddef>
#include <string>

namespace moncli {

enum class XmlStatus {
  Ok,
  Malformed,      // not well formed XML, or no element at all
  DoctypeRefused, // a DOCTYPE or entity declaration
  EntityRefused,  // a reference to an entity that the text cannot define
  NoMemory,
};

struct XmlParseOutcome {
  XmlStatus status = XmlStatus::Ok;
  std::size_t offset = 0; // where the problem was found, in bytes from the start
  std::string reason;     // short, for messages and traces
};

} // namespace moncli

#endif
