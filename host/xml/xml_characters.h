/*
 * XML's rules for single characters and references, shared by the host's
 * readers: which characters a text may hold, how UTF-8 is read and written,
 * which characters a name may hold, and the references a text without a DTD
 * may use (the five predefined entities and character references).
 */
#ifndef MONCLI_XML_CHARACTERS_H
#define MONCLI_XML_CHARACTERS_H

#include <cstddef>
#include <string_view>

namespace moncli {

// A character XML 1.0 allows in a text (production Char).
constexpr bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// XML's white space (production S).
constexpr bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters that may begin a name, and that may follow in one (XML 1.0,
// fifth edition: NameStartChar and NameChar).
bool isNameStartChar(char32_t c);
bool isNameChar(char32_t c);

// Reads the UTF-8 sequence at text[0]: its length (1 to 4) and character,
// or 0 when the bytes are not UTF-8 (truncated, overlong, a surrogate or
// beyond U+10FFFF).  text must not be empty.
std::size_t readUtf8(std::string_view text, char32_t &character);

// Writes c as UTF-8 to out (room for 4 bytes); the number of bytes written.
std::size_t writeUtf8(char32_t c, char *out);

enum class XmlReferenceKind {
  Predefined,       // &amp; &lt; &gt; &quot; &apos;
  Character,        // &#N; or &#xH; naming a character XML allows
  InvalidCharacter, // a character reference to a character XML does not allow
  Refused,          // anything else: an entity the text cannot have declared, or a bare '&'
};

struct XmlReference {
  XmlReferenceKind kind;
  std::size_t length; // bytes of the reference, ';' included (0 when Refused)
  char32_t character; // what it stands for (Predefined and Character)
};

// The reference that starts at text[0] == '&'.
XmlReference readReference(std::string_view text);

} // namespace moncli

#endif
