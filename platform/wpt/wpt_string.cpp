/*
 * Every change builds the new text in a fresh buffer before the old one is
 * released, so a failed allocation leaves the string as it was and an
 * argument that is the string itself (s = s, s.append(s)) is read before it
 * goes away.  Trimming and upper-casing never lengthen the text and so work
 * in place.
 */
#include "wpt_string.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace WPT {
namespace {

// Shared text of strings that have never held anything, so that default
// construction (a growable array builds every slot with it) needs no memory.
// Nothing ever writes to it: every in-place change leaves empty strings alone.
char emptyText[1] = {'\0'};

// The longest text a String holds; npos is never a valid position.
constexpr std::size_t maxLength = String::npos - 1;

char *copyText(const char *text, std::size_t length) {
  char *copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char *copyText(const char *text) { return copyText(text, std::strlen(text)); }

void releaseText(char *text) {
  if (text != emptyText)
    delete[] text;
}

// The length of text as a String length; a longer text cannot be held, which
// is reported like any other allocation that cannot be satisfied.
unsigned checkedLength(std::size_t length) {
  if (length > maxLength)
    throw std::bad_alloc();
  return static_cast<unsigned>(length);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

// Callers that bind npos to a reference (std::min, test assertions) need it
// to have storage.
const unsigned String::npos;

CharStar::CharStar(const char *text) : m_text(copyText(text != nullptr ? text : "")) {}

CharStar::CharStar(const CharStar &other) : m_text(copyText(other.m_text)) {}

CharStar &CharStar::operator=(const CharStar &other) {
  char *copy = copyText(other.m_text);
  delete[] m_text;
  m_text = copy;
  return *this;
}

CharStar::~CharStar() { delete[] m_text; }

String::String() : m_text(emptyText), m_length(0) {}

String::String(const char *text) : String() { assign(text); }

String::String(const String &other) : String() { *this = other; }

String::~String() { releaseText(m_text); }

String &String::operator=(const String &other) {
  if (this == &other)
    return *this;
  char *copy = other.m_length == 0 ? emptyText : copyText(other.m_text, other.m_length);
  releaseText(m_text);
  m_text = copy;
  m_length = other.m_length;
  return *this;
}

String &String::assign(const char *text) {
  if (text == nullptr)
    text = "";
  const unsigned length = checkedLength(std::strlen(text));
  char *copy = length == 0 ? emptyText : copyText(text, length);
  releaseText(m_text);
  m_text = copy;
  m_length = length;
  return *this;
}

String &String::append(const String &other) {
  if (other.m_length == 0)
    return *this;
  const unsigned length = checkedLength(std::size_t{m_length} + other.m_length);
  char *joined = new char[std::size_t{length} + 1];
  std::memcpy(joined, m_text, m_length);
  std::memcpy(joined + m_length, other.m_text, other.m_length);
  joined[length] = '\0';
  releaseText(m_text);
  m_text = joined;
  m_length = length;
  return *this;
}

unsigned String::find(const String &needle, unsigned start) const {
  const std::size_t at = std::string_view(m_text, m_length)
                             .find(std::string_view(needle.m_text, needle.m_length), start);
  return at == std::string_view::npos ? npos : static_cast<unsigned>(at);
}

String String::substr(unsigned position, unsigned length) const {
  String part;
  if (position >= m_length || length == 0)
    return part;
  // Measured from the end of the text, as position + length may overflow.
  const unsigned count = std::min(length, m_length - position);
  part.m_text = copyText(m_text + position, count);
  part.m_length = count;
  return part;
}

String &String::trim() {
  const char *begin = m_text;
  const char *end = m_text + m_length;
  while (begin != end && isBlank(*begin))
    ++begin;
  while (end != begin && isBlank(end[-1]))
    --end;
  const unsigned length = static_cast<unsigned>(end - begin);
  if (length == m_length)
    return *this;
  std::memmove(m_text, begin, length);
  m_text[length] = '\0';
  m_length = length;
  return *this;
}

String &String::toUpper() {
  for (unsigned i = 0; i < m_length; ++i) {
    if (m_text[i] >= 'a' && m_text[i] <= 'z')
      m_text[i] = static_cast<char>(m_text[i] - 'a' + 'A');
  }
  return *this;
}

CharStar String::c_str() const { return CharStar(m_text); }

} // namespace WPT
