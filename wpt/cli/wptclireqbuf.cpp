// Bounded writes into the host's request buffer.
#include "wptclireqbuf.h"

#include <string.h>

namespace wpt {

// Gathers a request text piece by piece, checking room before each piece. The overflow flag stays
// set, so a chain of adds needs no tests in between: commit and appendTo refuse a flagged text.
bool RequestText::room(size_t more) {
  // Equality is refused too, which keeps a byte for the terminator: with 10 bytes left, 9
  // characters fit.
  if (m_overflow || more >= sizeof m_text - m_length) {
    m_overflow = true;
    return false;
  }
  return true;
}

RequestText &RequestText::add(const char *text) {
  const size_t n = strlen(text);
  if (room(n)) {
    memcpy(m_text + m_length, text, n + 1);
    m_length += n;
  }
  return *this;
}

RequestText &RequestText::addQuoted(const char *value) {
  // An overflow can leave part of the value in m_text, but the flag stops commit from copying it.
  for (const char *p = value; *p && !m_overflow; ++p) {
    switch (*p) {
    case '\'':
      add("''");
      break;
    case '&':
      add("&amp;");
      break;
    case '<':
      add("&lt;");
      break;
    case '>':
      add("&gt;");
      break;
    default: {
      const char one[2] = {*p, '\0'};
      add(one);
    }
    }
  }
  return *this;
}

bool RequestText::commit(char **pSelectRequest) const {
  if (m_overflow)
    return false;
  memcpy(*pSelectRequest, m_text, m_length + 1);
  return true;
}

bool RequestText::appendTo(char **pSelectRequest) const {
  if (m_overflow)
    return false;
  char *buffer = *pSelectRequest;
  const size_t used = strnlen(buffer, WPT_REQUEST_BUFFER_CAPACITY);
  // When the buffer holds no terminator, used equals the capacity and the append is refused.
  if (used >= WPT_REQUEST_BUFFER_CAPACITY || m_length >= WPT_REQUEST_BUFFER_CAPACITY - used)
    return false;
  memcpy(buffer + used, m_text, m_length + 1);
  return true;
}

void setRequest(char **pSelectRequest, const char *text) {
  char *buffer = *pSelectRequest;
  const size_t n = strnlen(text, WPT_REQUEST_BUFFER_CAPACITY - 1);
  memcpy(buffer, text, n);
  buffer[n] = '\0';
}

bool isInformationalReference(const char *text) {
  // "NNNI@S": three digits, the severity, then "@S".
  for (int i = 0; i < 3; ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  // A shorter text fails at its terminator, so nothing past it is read.
  return text[3] == 'I' && text[4] == '@' && text[5] == 'S' && (text[6] == '\0' || text[6] == '@');
}

} // namespace wpt
