// XML's rules for characters and references (see xml_characters.h).
#include "xml_characters.h"

#include "utf8.h"

namespace moncli {
namespace {

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Beyond this a character reference names no character whatever follows.
constexpr char32_t kBeyondUnicode = 0x110000;

// &#...; with its digits from text[2]; Refused when it is not one.
XmlReference readCharacterReference(std::string_view text) {
  // The caller has matched text[1] as '#', so the digits or the 'x' begin at index 2.
  std::size_t i = 2;
  // Only a lower-case 'x' marks hexadecimal. In "&#X41;" the 'X' is taken as a decimal digit,
  // fails, and the reference is Refused.
  const bool hex = i < text.size() && text[i] == 'x';
  if (hex)
    ++i;
  const std::size_t firstDigit = i;
  char32_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = hex ? hexValue(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0)
      break;
    // The clamp below keeps value at 0x110000 or less, so the next step reaches at most 0x110000 *
    // 16 + 15, which fits 32 bits. A long run of digits therefore cannot wrap round to an allowed
    // character.
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    if (value > kBeyondUnicode)
      value = kBeyondUnicode;
  }
  if (i == firstDigit || i >= text.size() || text[i] != ';')
    return {XmlReferenceKind::Refused, 0, 0};
  // For "&#x41;" the digits give 4 and then 4 * 16 + 1 = 65; i stands at 5 on the ';', so the
  // length is 6. "&#0;" is well formed but yields InvalidCharacter.
  return {isXmlChar(value) ? XmlReferenceKind::Character : XmlReferenceKind::InvalidCharacter,
          i + 1, value};
}

} // namespace

bool isNameStartChar(char32_t c) {
  return isAsciiLetter(c) || c == ':' || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

std::size_t readUtf8(std::string_view text, char32_t &character) {
  return utf8::decode(text, character);
}

// Does not check c, so callers pass a character that is already known to be valid. Example: 0xE9
// gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::size_t writeUtf8(char32_t c, char *out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

XmlReference readReference(std::string_view text) {
  struct Predefined {
    std::string_view name;
    char32_t character;
  };
  static const Predefined kPredefined[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  if (text.size() >= 2 && text[1] == '#')
    return readCharacterReference(text);
  // The names include the ';', so "&ampx" does not match. compare stops at the end of text, so a
  // reference cut short fails to match rather than being read past its end.
  for (const Predefined &entity : kPredefined)
    if (text.compare(0, entity.name.size(), entity.name) == 0)
      return {XmlReferenceKind::Predefined, entity.name.size(), entity.character};
  return {XmlReferenceKind::Refused, 0, 0};
}

} // namespace moncli
