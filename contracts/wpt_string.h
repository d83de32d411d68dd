/*
 * WPT::String and WPT::CharStar, the deployment component's string class.
 *
 * WPT::String owns its text: a NUL-terminated copy on the free store.  It
 * has value semantics (copies are independent) and a virtual destructor, its
 * only virtual function.  Every operation that needs memory throws
 * std::bad_alloc when none is left and then leaves the string unchanged.
 *
 * WPT::CharStar is the holder that c_str() hands out by value.  It owns a
 * copy of the string's text taken at the call, so the pointer it converts to
 * stays valid, and unchanged, until the holder is destroyed, whatever happens
 * to the string meanwhile.  Callers never write through it.
 *
 * Positions and lengths are unsigned; String::npos (all bits set) is what
 * find answers when the needle is absent.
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

  operator const char *() const { return m_text; }
  const char *get() const { return m_text; }

 private:
  char *m_text;
};

class String {
 public:
  static const unsigned npos = ~0u;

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

  // Position of the first occurrence of needle at or after start, or npos.
  // An empty needle is found at start when start is not past the end.
  unsigned find(const String &needle, unsigned start) const;
  // The length characters from position (fewer at the end of the text); a
  // position past the end gives the empty string.
  String substr(unsigned position, unsigned length) const;

  // Removes surrounding blanks (space, tab, CR, LF, VT, FF) in place.
  String &trim();
  // Upper-cases ASCII letters in place.
  String &toUpper();

  // A holder of a copy of the text.
  CharStar c_str() const;

  unsigned length() const { return m_length; }

 private:
  char *m_text; // never null
  unsigned m_length;
};

} // namespace WPT

#endif
