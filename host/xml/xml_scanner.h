/*
 * A strict, single-pass reader of an XML text, for hub answers.
 *
 * The scanner reads the caller's text in place and builds nothing: it hands
 * each element's start and end to a handler, and the text of the elements
 * the handler asks for, decoded.  It holds the text to XML 1.0 as it goes
 * and stops at the first place where the text breaks it:
 *  - tags, names, nesting, one root element, nothing but blanks, comments
 *    and processing instructions outside it; attributes with white space
 *    before them, quoted values without '<', no attribute twice;
 *  - characters: UTF-8 only (an XML declaration naming another encoding is
 *    refused), and only the characters XML allows, in text, names,
 *    attribute values, comments, CDATA sections and processing instructions;
 *  - "]]>" never in text, "--" never inside a comment, no processing
 *    instruction named "xml" other than the declaration at the very start;
 *  - a DOCTYPE is refused (DoctypeRefused), so no text defines entities;
 *  - a reference other than the five predefined entities and character
 *    references is refused (EntityRefused); a character reference to a
 *    character XML does not allow is malformed.
 * Line ends in delivered text are read as XML reads them ("\r\n" and a lone
 * "\r" are "\n").  Element names are handed over whole, prefix included.
 * Memory: the open elements' names (views into the text) and one tag's
 * attributes; nesting depth is bounded by memory only, never by the stack.
 */
#ifndef MONCLI_XML_SCANNER_H
#define MONCLI_XML_SCANNER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xml_outcome.h"

namespace moncli {

struct XmlAttribute {
  std::string_view name;
  std::string_view rawValue; // as written, between the quotes (see attributeValue)
};

using XmlAttributes = std::vector<XmlAttribute>;

// The attribute's value as XML reads it: references replaced, each blank
// (tab, line end) a space.  rawValue must have passed the scanner.
std::string attributeValue(std::string_view rawValue);

// What a scan hands its findings to.  Every call may return false when the
// handler cannot keep what it was given; the scan then stops with NoMemory.
class XmlScanHandler {
public:
  virtual ~XmlScanHandler() = default;

  // An element begins at depth (the root element is at 1).  With collect
  // set, the text of this element and of everything inside it goes to
  // text() until the element ends.  Attributes are valid during the call.
  virtual bool startElement(std::string_view name, std::size_t depth,
                            const XmlAttributes &attributes, bool &collect) = 0;
  // The element at depth ends (also right after the start of an empty one).
  virtual bool endElement(std::size_t depth) = 0;
  // A piece of collected text, decoded, in document order.  With inText
  // the piece is part of the scanned text and lives as long as it does;
  // otherwise (a decoded reference or line end) only during the call.
  virtual bool text(std::string_view piece, bool inText) = 0;
};

// Scans the length bytes of text, a whole XML document; Ok when it is well
// formed.  text[length] must be a NUL (a C string's or std::string's end),
// which lets the scan run without a bounds check per byte; a NUL before it
// is a character XML does not allow.
XmlParseOutcome scanXml(const char *text, std::size_t length, XmlScanHandler &handler);

// Checks that text is a well formed XML document (scanXml with nothing to
// hand over).
XmlParseOutcome checkXml(const std::string &text);

} // namespace moncli

#endif
