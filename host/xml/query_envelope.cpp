// Checks on the texts exchanged with the hub (see query_envelope.h).
#include "query_envelope.h"

#include <cstring>

#include "xml_document.h"

namespace moncli {

bool checkQueryEnvelope(std::string_view envelope, std::string &problem) {
  pugi::xml_document doc;
  const XmlParseOutcome parsed = parseXml(envelope, doc);
  if (parsed.status != XmlStatus::Ok) {
    problem = "the request is not well formed XML (" + parsed.reason + ")";
    return false;
  }
  const pugi::xml_node statement =
      findFirstElement(doc, [](const pugi::xml_node &node) { return hasName(node, "Statement"); });
  if (!statement) {
    problem = "the request holds no statement";
    return false;
  }
  // The predicate counts matches but returns false each time, so the search runs through the whole
  // document instead of stopping at the first Statement.
  std::size_t statements = 0;
  findFirstElement(doc, [&statements](const pugi::xml_node &node) {
    statements += hasName(node, "Statement");
    return false;
  });
  if (statements > 1) {
    problem = "the request holds more than one statement";
    return false;
  }
  // Plain text is read from the element's own value below, so a child node here means the
  // statement holds more than text.
  if (statement.first_child()) {
    problem = "the statement holds markup, not only text";
    return false;
  }
  if (*statement.value() == '\0') {
    problem = "the statement is empty";
    return false;
  }
  return true;
}

bool looksLikeSoapEnvelope(std::string_view text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.remove_prefix(3);
  while (true) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
      return false;
    text.remove_prefix(start);
    if (text.compare(0, 2, "<?") == 0 || text.compare(0, 4, "<!--") == 0) {
      // Reading the second character is in bounds, since one of the two comparisons has just
      // matched at least that many.
      const char *closer = text[1] == '?' ? "?>" : "-->";
      const std::size_t end = text.find(closer);
      if (end == std::string_view::npos)
        return false;
      text.remove_prefix(end + std::strlen(closer));
      continue;
    }
    break;
  }
  if (text.empty() || text[0] != '<')
    return false;
  // The search starts after the opening bracket. For an element s:Envelope followed by a blank,
  // nameEnd is 11, name is the ten characters between, and dropping the prefix leaves Envelope. A
  // text cut off inside the name has no end and is refused.
  const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", 1);
  if (nameEnd == std::string_view::npos)
    return false;
  std::string_view name = text.substr(1, nameEnd - 1);
  const std::size_t colon = name.rfind(':');
  if (colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return name == "Envelope";
}

} // namespace moncli
