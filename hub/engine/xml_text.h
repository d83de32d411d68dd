/*
 * XML 1.0 character data and names, as the hub writes them.
 *
 * Cells of a rowset and texts of faults go out as element content: '&', '<'
 * and '>' escaped, a carriage return as a character reference (so that it
 * survives the parser's line-end normalisation), and nothing that XML 1.0
 * cannot carry: no C0 control other than tab, line feed and carriage return,
 * no surrogate, U+FFFE or U+FFFF, and only well-formed UTF-8.
 */
#ifndef MONHUB_XML_TEXT_H
#define MONHUB_XML_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace monhub {

// Appends text as character data.  Returns false, with out holding an
// unspecified prefix of the escaped text, when text holds a character that
// XML cannot carry.  Runs of plain characters are appended whole.
bool appendXmlText(std::string &out, std::string_view text);

// Appends text as character data, with every character that XML cannot
// carry replaced by '?'.  For messages, whose source we do not control.
void appendXmlTextLossy(std::string &out, std::string_view text);

// Whether text is UTF-8 that XML can carry (the test of appendXmlText).
bool isXmlCharData(std::string_view text);

// Whether every numeric character reference (&#N; and &#xN;) in the XML
// markup refers to a character XML 1.0 allows; CDATA sections and comments,
// which hold no references, are skipped.  When not, bad names the first
// offending reference.  (A parser that decodes "&#0;" into a NUL hands its
// reader a text cut short there.)
bool referencesOnlyXmlChars(std::string_view markup, std::string &bad);

// Copies text to `to`, which has room for text.size() bytes, and returns
// whether it goes out as it is: ASCII without a control other than tab and
// line feed, without '&', '<' or '>'.  One pass for the common cell; when
// false, `to` holds the copy all the same and the text is for
// appendXmlText (which also carries UTF-8 unchanged).
bool copyPlainXmlText(std::string_view text, char *to);

// Whether name can stand as an element name in a rowset: an ASCII letter or
// '_' first, then letters, digits, '_', '-' or '.'.  (A stricter rule than
// XML's own, which keeps names free of namespace prefixes and of characters
// that readers disagree on.)
bool isRowsetElementName(std::string_view name);

} // namespace monhub

#endif
