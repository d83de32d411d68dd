/*
 * Escaping of cells and checking of element names.
 */
#include <gtest/gtest.h>

#include "xml_text.h"

namespace monhub {
namespace {

// The text is a std::string and not a C string because one case holds a NUL in the middle, which
// needs an explicit length.
struct EscapeCase {
  const char *name;
  std::string text;
  bool ok;
  const char *escaped; // when ok
};

TEST(XmlText, EscapesMarkupAndRefusesWhatXmlCannotCarry) {
  const std::vector<EscapeCase> cases = {
      // Carried
      {"plain", "host5", true, "host5"},
      {"empty", "", true, ""},
      {"markup", "<NM>a&b</NM>", true, "&lt;NM&gt;a&amp;b&lt;/NM&gt;"},
      {"quotes stay", "'\"", true, "'\""},
      {"tab and line feed stay", "a\tb\nc", true, "a\tb\nc"},
      {"carriage return as a reference", "a\r\nb", true, "a&#13;\nb"},
      {"two-byte", "h\xc3\xb4te", true, "h\xc3\xb4te"},
      {"three-byte", "\xe2\x82\xac", true, "\xe2\x82\xac"},
      {"four-byte", "\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
      {"last character before the surrogates", "\xed\x9f\xbf", true, "\xed\x9f\xbf"},
      {"U+FFFD", "\xef\xbf\xbd", true, "\xef\xbf\xbd"},
      // Refused: controls
      {"NUL", std::string("a\0b", 3), false, ""},
      {"bell", "a\x07", false, ""},
      {"escape", "\x1b[0m", false, ""},
      // Refused: not UTF-8 or not an XML character
      {"lone continuation", "a\x80", false, ""},
      {"truncated sequence", "\xc3", false, ""},
      {"overlong slash", "\xc0\xaf", false, ""},
      {"overlong three-byte", "\xe0\x80\xaf", false, ""},
      {"surrogate", "\xed\xa0\x80", false, ""},
      {"U+FFFE", "\xef\xbf\xbe", false, ""},
      {"U+FFFF", "\xef\xbf\xbf", false, ""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, ""},
      {"latin-1", "caf\xe9", false, ""},
  };
  // Both functions must agree on every case. The prefix proves that escaping appends to what the
  // caller already has; after a refusal the content of the output is left unchecked.
  for (const EscapeCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "prefix:";
    EXPECT_EQ(appendXmlText(out, c.text), c.ok);
    EXPECT_EQ(isXmlCharData(c.text), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, std::string("prefix:") + c.escaped);
    }
  }
}

// Each byte that cannot be carried becomes one question mark: 0x07, 0xff and NUL give three. The
// valid two-byte character after them passes unchanged, and markup is still escaped.
TEST(XmlText, LossyEscapingReplacesWhatXmlCannotCarry) {
  std::string out;
  appendXmlTextLossy(out, std::string("a<\x07\xff\0b\xc3\xb4", 8));
  EXPECT_EQ(out, "a&lt;???b\xc3\xb4");
}

// The copy must equal the text even when the answer is false. The buffer is filled with 0xff
// first, so a byte left uncopied would show, and it is exactly as long as the text.
TEST(XmlText, PlainTextIsAsciiThatNeedsNoEscaping) {
  auto copiedPlain = [](const std::string &text) {
    std::string copy(text.size(), '\xff');
    const bool plain = copyPlainXmlText(text, copy.data());
    EXPECT_EQ(copy, text);
    return plain;
  };
  for (const std::string &plain :
       std::vector<std::string>{"", "host5", "a\tb\nc", "~\x7f", "'\"", "0123456789abcdef!"})
    EXPECT_TRUE(copiedPlain(plain)) << plain;
  // Not plain does not mean refused: a carriage return or a two-byte character can go into XML,
  // but not by this shortcut. The carriage return stands last, after 22 plain characters, so a
  // check that stops early would miss it.
  for (const std::string &other :
       std::vector<std::string>{"a&b", "<", ">", "long plain text, then \r", "\x01", "h\xc3\xb4te",
                                std::string("a\0b", 3)})
    EXPECT_FALSE(copiedPlain(other)) << other;
}

TEST(XmlText, RowsetElementNames) {
  // A name starts with a letter or an underscore; digits, dots and hyphens may only follow.
  for (const char *good : {"NODE", "Q7ONLINE", "_x", "a.b-c_d", "n1"})
    EXPECT_TRUE(isRowsetElementName(good)) << good;
  // The rule is narrower than XML's own: a colon and letters outside ASCII are refused here as
  // well.
  for (const char *bad :
       {"", "1abc", "count(*)", "a b", "a:b", "-a", ".a", "NODE || 'x'", "h\xc3\xb4te", "<x>"})
    EXPECT_FALSE(isRowsetElementName(bad)) << bad;
}

} // namespace
} // namespace monhub
