/*
 * Reading of XML texts into a tree, for the texts the host looks into
 * rather than walks once: the child values and faults of hub answers,
 * login answers, request envelopes and the host's message and resource
 * files.  (A rowset answer, the large one, is read by the single-pass
 * scanner of xml_scanner.h instead.)
 *
 * pugixml builds the tree.  It is lenient where XML is not, so the text is
 * held to the rules that matter for us before it is parsed:
 *  - a DOCTYPE (and with it any entity declaration) is refused, so a text
 *    cannot define entities or pull in anything from outside;
 *  - a reference other than the five predefined entities and character
 *    references is refused, where pugixml would keep "&name;" as text, and
 *    so is a character reference to a character XML does not allow
 *    (xml_characters.h has the rules).
 * Everything else (tags, nesting, attributes) is pugixml's check.
 */
#ifndef MONCLI_XML_DOCUMENT_H
#define MONCLI_XML_DOCUMENT_H

#include <cstddef>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "xml_outcome.h"

namespace moncli {

// Parses text into doc (which is reset first).  The document keeps its own
// copy of the text; text need not outlive the call.
XmlParseOutcome parseXml(std::string_view text, pugi::xml_document &doc);

// The element's name without its namespace prefix ("SOAP-ENV:Fault" -> "Fault").
const char *localName(const pugi::xml_node &node);

// True when the element is named name, with or without a namespace prefix.
bool hasName(const pugi::xml_node &node, const char *name);

// The first element below root, in document order, for which match(node)
// is true; empty when none.  Iterative, since a text may nest deeply.
template <class Match> pugi::xml_node findFirstElement(const pugi::xml_node &root, Match match) {
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      if (match(node))
        return node;
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
    }
    while (node && node != root && !node.next_sibling())
      node = node.parent();
    if (!node || node == root)
      break;
    node = node.next_sibling();
  }
  return {};
}

// The text of the element and of everything inside it, in document order
// (the XPath string value).
std::string textContent(const pugi::xml_node &node);

// Writes text with '&', '<', '>' and '"' as entities, for element content
// and attribute values.
void appendEscapedXml(std::string &out, std::string_view text);

} // namespace moncli

#endif
