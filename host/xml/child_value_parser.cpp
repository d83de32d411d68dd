/*
 * The value of a child element in a hub answer: the work of the host service
 * parseChildValueFromSoapResponse (cli_host.h).
 *
 * Finds the first element named parent (in document order) and, among its
 * child elements, the first named child; the value is that element's text.
 * The hub escapes cell text, so a HOSTADDR cell reads
 * "tcp:10.0.0.5:7341&lt;NM&gt;host5&lt;/NM&gt;" and holds no NM
 * element of its own.  When the parent has no such child element, its text
 * is read as XML content in turn and the child is looked for there; a text
 * that is not well formed content simply holds no child.
 *
 * Names match with or without a namespace prefix.  Statuses: 0 (value set or
 * left null), rowset_status.h for a response that is not well formed or has a
 * DOCTYPE, and kParseBadArguments for null pointers or a value not preset to
 * null.  A value is handed over only with status 0.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "child_value_parser.h"
#include "rowset_status.h"
#include "soap_answer.h"
#include "xml_document.h"

namespace moncli {
namespace {

pugi::xml_node firstChild(const pugi::xml_node &parent, const char *name) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && hasName(child, name))
      return child;
  return {};
}

// The child's text when the parent's own text is markup holding it.
bool findInText(const std::string &text, const char *child, std::string &value) {
  if (text.find('<') == std::string::npos)
    return false;
  pugi::xml_document inner;
  if (parseXml("<moncli-cell>" + text + "</moncli-cell>", inner).status != XmlStatus::Ok)
    return false;
  const pugi::xml_node found = firstChild(inner.document_element(), child);
  if (!found)
    return false;
  value = textContent(found);
  return true;
}

} // namespace
int findChildValue(const char *parent, const char *child, const char *soapResponse, char **value) {
  if (parent == nullptr || child == nullptr || soapResponse == nullptr || value == nullptr ||
      *value != nullptr)
    return kParseBadArguments;

  pugi::xml_document doc;
  const XmlParseOutcome parsed = parseXml(soapResponse, doc);
  if (parsed.status != XmlStatus::Ok)
    return parseStatusOf(parsed.status);

  const pugi::xml_node parentNode =
      findFirstElement(doc, [parent](const pugi::xml_node &node) { return hasName(node, parent); });
  if (!parentNode)
    return kParseOk;
  std::string text;
  const pugi::xml_node childNode = firstChild(parentNode, child);
  if (childNode)
    text = textContent(childNode);
  else if (!findInText(textContent(parentNode), child, text))
    return kParseOk;

  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy == nullptr)
    return kParseNoMemory;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *value = copy;
  return kParseOk;
}

} // namespace moncli
