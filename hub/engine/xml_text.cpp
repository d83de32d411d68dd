/*
 * Escaping and checking of XML character data.  The scan classifies each
 * byte through one table, so plain ASCII costs a load and a compare.
 */
#include "xml_text.h"

#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace monhub {

namespace {

enum ByteClass : std::uint8_t { kPlain, kEscaped, kControl, kNonAscii };

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = c < 0x20 ? kControl : c < 0x80 ? kPlain : kNonAscii;
  table['\t'] = kPlain;
  table['\n'] = kPlain;
  table['\r'] = kEscaped;
  table['&'] = kEscaped;
  table['<'] = kEscaped;
  table['>'] = kEscaped;
  return table;
}();

std::string_view entityFor(unsigned char c) {
  switch (c) {
  case '&':
    return "&amp;";
  case '<':
    return "&lt;";
  case '>':
    return "&gt;";
  default:
    return "&#13;";
  }
}

// Length of the well-formed UTF-8 sequence at s that encodes a character
// XML can carry, or 0.
std::size_t xmlCharSequenceLength(const unsigned char *s, const unsigned char *end) {
  char32_t code = 0;
  const std::size_t length = utf8::decode(s, end, code);
  return code == 0xFFFE || code == 0xFFFF ? 0 : length;
}

// The one scan behind the public functions.  With out null it only checks.
template <bool kLossy> bool scan(std::string *out, std::string_view text) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const auto *end = s + text.size();
  const auto *run = s;
  while (s < end) {
    std::uint8_t byteClass = kByteClass[*s];
    if (byteClass == kPlain) {
      ++s;
      continue;
    }
    if (byteClass == kNonAscii) {
      std::size_t length = xmlCharSequenceLength(s, end);
      if (length != 0) {
        s += length;
        continue;
      }
    }
    if (out != nullptr)
      out->append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(s - run));
    if (byteClass == kEscaped) {
      if (out != nullptr)
        out->append(entityFor(*s));
    } else if (kLossy) {
      out->push_back('?');
    } else {
      return false;
    }
    ++s;
    run = s;
  }
  if (out != nullptr)
    out->append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(end - run));
  return true;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

bool appendXmlText(std::string &out, std::string_view text) { return scan<false>(&out, text); }

void appendXmlTextLossy(std::string &out, std::string_view text) { scan<true>(&out, text); }

bool isXmlCharData(std::string_view text) { return scan<false>(nullptr, text); }

bool copyPlainXmlText(std::string_view text, char *to) {
  // Cells are short (a few bytes on average): a byte loop without a branch
  // beats a word at a time here.
  bool plain = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    to[i] = static_cast<char>(c);
    plain &= kByteClass[c] == kPlain;
  }
  return plain;
}

bool isRowsetElementName(std::string_view name) {
  if (name.empty() || !(isAsciiLetter(name[0]) || name[0] == '_'))
    return false;
  for (char c : name)
    if (!(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
      return false;
  return true;
}

namespace {

bool isXmlChar(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The code point of the reference whose digits are digits, or a value XML
// does not allow when they are not a number.
std::uint32_t referencedCode(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && digits.front() == 'x') {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty())
    return 0;
  std::uint32_t code = 0;
  for (char c : digits) {
    int digit = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    if (digit < 0)
      return 0;
    code = code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (code > 0x10FFFF)
      return 0;
  }
  return code;
}

} // namespace

bool referencesOnlyXmlChars(std::string_view markup, std::string &bad) {
  constexpr std::string_view kSkipped[][2] = {{"<![CDATA[", "]]>"}, {"<!--", "-->"}};
  std::size_t at = 0;
  while ((at = markup.find_first_of("&<", at)) != std::string_view::npos) {
    std::string_view rest = markup.substr(at);
    bool skipped = false;
    for (const auto &section : kSkipped) {
      if (rest.substr(0, section[0].size()) == section[0]) {
        std::size_t close = markup.find(section[1], at + section[0].size());
        at = close == std::string_view::npos ? markup.size() : close + section[1].size();
        skipped = true;
        break;
      }
    }
    if (skipped)
      continue;
    if (rest.substr(0, 2) == "&#") {
      std::size_t semicolon = rest.find(';');
      std::string_view reference = rest.substr(0, semicolon == std::string_view::npos
                                                      ? std::min<std::size_t>(rest.size(), 12)
                                                      : semicolon + 1);
      if (semicolon == std::string_view::npos ||
          !isXmlChar(referencedCode(rest.substr(2, semicolon - 2)))) {
        bad = std::string(reference);
        return false;
      }
    }
    ++at;
  }
  return true;
}

} // namespace monhub
