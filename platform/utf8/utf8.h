/*
 * The tree's one UTF-8 decoder (RFC 3629), for every place that must tell
 * well-formed text from bytes that only look like it: the hub's XML writer
 * and request checks, its log, and the host's XML reader and terminal
 * output.  Header only, so that the scans that call it per character keep
 * it inline.
 */
#ifndef PLATFORM_UTF8_H
#define PLATFORM_UTF8_H

#include <cstddef>
#include <string_view>

namespace utf8 {

// The length (1 to 4) of the well-formed sequence that starts [s, end),
// with its character in code; 0 when none starts there: a stray
// continuation byte, an overlong form, a surrogate, a character past
// U+10FFFF, or a sequence cut short.  s must be before end.
inline std::size_t decode(const unsigned char *s, const unsigned char *end, char32_t &code) {
  const unsigned char lead = s[0];
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length;
  char32_t c;
  char32_t least; // the smallest character of this length; below it is overlong
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    least = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - s) < length)
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (s[i] & 0x3Fu);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  code = c;
  return length;
}

inline std::size_t decode(std::string_view text, char32_t &code) {
  if (text.empty())
    return 0;
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  return decode(s, s + text.size(), code);
}

} // namespace utf8

#endif
