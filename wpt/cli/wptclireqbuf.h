/*
 * Bounded writes into the host's request buffer.
 *
 * A RequestText is composed in storage of its own, as large as the host's
 * buffer; the buffer itself is written only by commit or appendTo, whole or
 * not at all, so a text that would not fit never leaves a cut statement
 * behind for the host to send.
 */
#ifndef WPT_CLI_WPTCLIREQBUF_H
#define WPT_CLI_WPTCLIREQBUF_H

#include <stddef.h>

#include "request_buffer.h"

namespace wpt {

class RequestText {
public:
  RequestText() { m_text[0] = '\0'; }

  // Adds text as it stands; returns this text, for chaining.  A text that
  // does not fit adds nothing and marks the text overflowed, which every
  // later add keeps; the host's buffer is never touched.
  RequestText &add(const char *text);
  // Adds a value that stands between single quotes: each quote doubled, and
  // '&', '<' and '>' written as XML entities, since the host places the text
  // into the SOAP request as it is.  Returns this text; overflows as add.
  RequestText &addQuoted(const char *value);

  bool overflowed() const { return m_overflow; }
  const char *text() const { return m_text; }
  size_t length() const { return m_length; }

  // Replaces the buffer's contents with the text and its terminator; false,
  // and the buffer as it was, when the text overflowed.
  bool commit(char **pSelectRequest) const;
  // Appends to the buffer's text; false, and the buffer as it was, when the
  // text overflowed or the two together would not fit.
  bool appendTo(char **pSelectRequest) const;

private:
  bool room(size_t more);

  char m_text[WPT_REQUEST_BUFFER_CAPACITY];
  size_t m_length = 0;
  bool m_overflow = false;
};

// Replaces the buffer's contents with a short fixed text, such as a message
// reference ("099E@S"); cut at the capacity, which no fixed text reaches.
void setRequest(char **pSelectRequest, const char *text);

// True when the text (the buffer's, as a rule) is an informational message
// reference ("002I@S..."), which the host shows after a run that
// succeeded; reads only, the buffer stays as it is.
bool isInformationalReference(const char *text);

} // namespace wpt

#endif
