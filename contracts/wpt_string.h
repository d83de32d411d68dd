/*
 * WPT::String and WPT::CharStar, the deployment component's string class.
 *
 * WPT::String owns its text: a NUL-terminated copy on the free store.  It
 * has value semantics (copies are independent) and a virtual destructor, its
 * only virtual function.  Every operation that needs memory throws
 * std::bad_alloc when none is left and then leaves the string unchanged; a
 * text longer than npos - 1 characters cannot be held and is refused the same
 * way.  Default construction needs no memory and never throws.  No pointer to
 * the string's own buffer is ever handed out, so nothing a caller holds can
 * dangle when the string changes.
 *
 * WPT::CharStar is the holder that c_str() hands out by value.  It owns a
 * copy of the string's text taken at the call, so the pointer it converts to
 * stays valid, and unchanged, until the holder is destroyed, whatever happens
 * to the string meanwhile.  Callers never write through it.  Copies of a
 * holder are independent copies of the text.
 *
 * Positions and lengths are unsigned; String::npos (all bits set, -1 when
 * read as a signed 32-bit integer) is what find answers when the needle is
 * absent.
 */
#ifndef CONTRACTS_WPT_STRING_H
#define CONTRACTS_WPT_STRING_H

namespace WPT {

class CharStar {
public:
  explicit CharStar(const char *text); // copies text (null reads as "")
  CharStar(const CharStar &other);
  CharStar &operator=(const CharStar &other);
  ~CharStar();

  // The held text, valid until this holder is destroyed or assigned to.
  operator const char *() const { return m_text; }
  const char *get() const { return m_text; }

private:
  char *m_text;
};

class String {
public:
  static const unsigned npos = ~0u;

  // Construction and assignment.  The text passed in is copied; the caller
  // may free or reuse its buffer as soon as the call returns.

  // An empty string.
  String();
  // A copy of text; a null pointer reads as the empty string.
  String(const char *text);
  String(const String &other);
  virtual ~String();

  // Deep copy; s = s is harmless.
  String &operator=(const String &other);

  // Replaces the whole contents with a copy of text (null reads as "").
  String &assign(const char *text);
  // Appends other's text in place; s.append(s) doubles s.
  String &append(const String &other);

  // Search and extraction.

  // Position of the first occurrence of needle at or after start, or npos.
  // An empty needle is found at start when start is not past the end.
  unsigned find(const String &needle, unsigned start) const;
  // The length characters from position (fewer at the end of the text); a
  // position past the end gives the empty string.
  String substr(unsigned position, unsigned length) const;

  // Changes in place; each returns the string itself, so s = s.toUpper()
  // is a self-assignment and harmless.

  // Removes surrounding blanks (space, tab, CR, LF, VT, FF) in place.
  String &trim();
  // Upper-cases ASCII letters in place.
  String &toUpper();

  // Access.

  // A holder of a copy of the text (see CharStar for its lifetime).
  CharStar c_str() const;

  unsigned length() const { return m_length; }

private:
  char *m_text; // never null
  unsigned m_length;
};

} // namespace WPT

#endif
