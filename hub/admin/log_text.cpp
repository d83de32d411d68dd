/*
 * A walk over the UTF-8 sequences of a text, escaping what a log line
 * cannot carry.
 */
#include "log_text.h"

#include "utf8.h"

namespace monhub {

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t validSequenceLength(std::string_view text) {
  char32_t code = 0;
  return utf8::decode(text, code);
}

void appendEscapedByte(std::string &out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

} // namespace

std::string escapedForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = validSequenceLength(text);
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
    if (length == 0 || lead < 0x20 || lead == 0x7F || c1) {
      // A C1 character goes as both its bytes; a stray byte alone.
      for (std::size_t i = 0; i < (c1 ? 2 : 1); ++i)
        appendEscapedByte(out, static_cast<unsigned char>(text[i]));
      text.remove_prefix(c1 ? 2 : 1);
      continue;
    }
    if (lead == '\\')
      out += '\\';
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

} // namespace monhub
