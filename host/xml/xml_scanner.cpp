// The strict single-pass XML scanner (see xml_scanner.h).
#include "xml_scanner.h"

#include <array>
#include <cstring>
#include <new>
#include <unordered_set>

#include "xml_characters.h"

namespace moncli {
namespace {

// For each byte, the contexts in which the scan must stop at it and look
// closer: markup, references, line ends to decode, bytes that may not
// stand alone (controls) and the start of every multibyte character.
enum StopIn : unsigned char {
  // Each context is a bit of its own, so one table byte can answer for all of them.
  kStopInText = 1,       // character data: '<' '&' ']' '\r'
  kStopInAttribute = 2,  // attribute values: '<' '&' and both quotes
  kStopInComment = 4,    // '-'
  kStopInPi = 8,         // '?'
  kStopInCdata = 16,     // ']' '\r'
  kStopInName = 32,      // anything but an ASCII name character
  kStopInNameStart = 64, // anything but an ASCII name start character
};

// NUL counts as a control and is no name character, so its entry has every bit set. The scanner
// relies on this to end its runs at the terminator.
constexpr std::array<unsigned char, 256> makeStopTable() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    unsigned char stops = 0;
    const bool control = b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    if (control || b >= 0x80)
      stops = kStopInText | kStopInAttribute | kStopInComment | kStopInPi | kStopInCdata;
    // ']' stops text because "]]>" is forbidden there, and '\r' because it is handed over as a
    // newline. Attribute values run over '\r', which attributeValue turns into a blank later.
    if (b == '<' || b == '&' || b == ']' || b == '\r')
      stops |= kStopInText;
    if (b == '<' || b == '&' || b == '"' || b == '\'')
      stops |= kStopInAttribute;
    if (b == '-')
      stops |= kStopInComment;
    if (b == '?')
      stops |= kStopInPi;
    if (b == ']' || b == '\r')
      stops |= kStopInCdata;
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':';
    const bool nameChar = letter || (b >= '0' && b <= '9') || b == '-' || b == '.';
    // Digits, '-' and '.' may continue a name but not begin one, so they get only the name start
    // bit of the two.
    if (!nameChar)
      stops |= kStopInName;
    if (!letter)
      stops |= kStopInNameStart;
    table[static_cast<std::size_t>(b)] = stops;
  }
  return table;
}

constexpr std::array<unsigned char, 256> kStops = makeStopTable();

// The cast matters where char is signed: byte 0xC3 would otherwise be a negative index.
bool stopsIn(char c, unsigned char context) {
  return (kStops[static_cast<unsigned char>(c)] & context) != 0;
}

// The length is compared first, so memcmp does not read beyond end.
bool startsWith(const char *p, const char *end, std::string_view prefix) {
  return static_cast<std::size_t>(end - p) >= prefix.size() &&
         std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Folds ASCII letters only, independent of the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// Past this many attributes on one tag, duplicates are found with a set.
constexpr std::size_t kAttributesCheckedInLine = 16;

// Walks the text with one cursor, m_p. Each step either moves the cursor past what it accepted and
// returns true, or records the problem in m_outcome and returns false, which callers pass straight
// up to run. Names and attribute values are views into the text, so the text must outlive the
// scan, and a NUL must stand at text + length.
class Scanner {
public:
  Scanner(const char *text, std::size_t length, XmlScanHandler &handler)
      : m_begin(text), m_end(text + length), m_p(m_begin), m_handler(handler) {}

  XmlParseOutcome run() {
    // A UTF-8 byte order mark is skipped, but offsets still count from m_begin and so include its
    // 3 bytes.
    if (startsWith(m_p, m_end, "\xEF\xBB\xBF"))
      m_p += 3;
    // The blank after "<?xml" tells the declaration from an instruction such as
    // "<?xml-stylesheet", which markup reads instead.
    if (startsWith(m_p, m_end, "<?xml") && m_end - m_p > 5 && isXmlSpace(m_p[5]) &&
        !xmlDeclaration())
      return m_outcome;
    // Outside the root only markup and white space may stand. Inside it, characterData takes
    // everything up to the next '<', so control comes back here at each tag.
    while (m_p < m_end) {
      if (*m_p == '<') {
        if (!markup())
          return m_outcome;
      } else if (m_open.empty()) {
        if (!isXmlSpace(*m_p)) {
          fail(XmlStatus::Malformed, m_p, "text outside the root element");
          return m_outcome;
        }
        ++m_p;
      } else if (!characterData()) {
        return m_outcome;
      }
    }
    // An open element is reported in preference to a missing root; the two cannot both hold, since
    // opening an element sets m_rootSeen.
    if (!m_open.empty())
      fail(XmlStatus::Malformed, m_p, "element <" + std::string(m_open.back()) + "> is not closed");
    else if (!m_rootSeen)
      fail(XmlStatus::Malformed, m_p, "no element");
    return m_outcome;
  }

private:
  // Returns false so that a caller can record the problem and stop in one return statement.
  bool fail(XmlStatus status, const char *at, std::string reason) {
    m_outcome.status = status;
    m_outcome.offset = static_cast<std::size_t>(at - m_begin);
    m_outcome.reason = std::move(reason);
    return false;
  }

  bool malformed(const char *at, std::string reason) {
    return fail(XmlStatus::Malformed, at, std::move(reason));
  }

  // A handler has only false to answer with, and the scan takes it to mean that memory ran out.
  bool handlerStopped() { return fail(XmlStatus::NoMemory, m_p, "out of memory"); }

  std::string_view rest(const char *p) const { return {p, static_cast<std::size_t>(m_end - p)}; }

  // Hands [from, to) over when the text is collected.
  bool deliver(const char *from, const char *to, bool inText = true) {
    // Outside a collected element the text is still checked by the callers but not handed over.
    // Empty runs are dropped as well, so the handler sees no empty pieces.
    if (m_collectDepth == 0 || from == to)
      return true;
    return m_handler.text({from, static_cast<std::size_t>(to - from)}, inText) || handlerStopped();
  }

  // The first byte from p on that the context stops at.  The NUL at m_end
  // stops every context, so the loop needs no bounds check.
  static const char *skipPlain(const char *p, unsigned char context) {
    // A NUL inside the text stops the run too, so callers compare the result with m_end to tell
    // the end from a forbidden byte.
    while (!stopsIn(*p, context))
      ++p;
    return p;
  }

  // Takes the character at m_p, which a plain run stopped at: a control
  // byte is refused, a multibyte character must be UTF-8 and allowed.
  bool takeCharacter() {
    const unsigned char c = static_cast<unsigned char>(*m_p);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
        return malformed(m_p, "a character that XML does not allow");
      ++m_p;
      return true;
    }
    char32_t character = 0;
    const std::size_t length = readUtf8(rest(m_p), character);
    // rest ends at m_end, so a sequence cut off by the end of the text counts as not UTF-8.
    if (length == 0)
      return malformed(m_p, "bytes that are not UTF-8");
    if (!isXmlChar(character))
      return malformed(m_p, "a character that XML does not allow");
    m_p += length;
    return true;
  }

  bool skipSpace() {
    const char *start = m_p;
    while (m_p < m_end && isXmlSpace(*m_p))
      ++m_p;
    return m_p != start;
  }

  // A name at m_p (empty, m_p unmoved, when there is none).
  std::string_view name() {
    const char *start = m_p;
    if (!stopsIn(*m_p, kStopInNameStart)) {
      // ASCII names, the usual kind, in one run; the NUL at m_end ends it.
      m_p = skipPlain(m_p + 1, kStopInName);
      // The run ended at an ASCII byte that no name may hold, or at the end, so the name is
      // complete. A byte from 0x80 up may still belong to it and is decoded below.
      if (static_cast<unsigned char>(*m_p) < 0x80 || m_p >= m_end)
        return {start, static_cast<std::size_t>(m_p - start)};
    }
    bool first = m_p == start;
    while (m_p < m_end) {
      if (!stopsIn(*m_p, first ? kStopInNameStart : kStopInName)) {
        ++m_p;
      } else if (static_cast<unsigned char>(*m_p) >= 0x80) {
        char32_t character = 0;
        const std::size_t length = readUtf8(rest(m_p), character);
        // Bytes that are not UTF-8 end the name here without an error of their own; the caller
        // then objects to what follows the name.
        if (length == 0 || !(first ? isNameStartChar(character) : isNameChar(character)))
          break;
        m_p += length;
      } else {
        break;
      }
      first = false;
    }
    return {start, static_cast<std::size_t>(m_p - start)};
  }

  // A reference at m_p (text or attribute value): its character to decoded
  // (room for 4 bytes).
  bool reference(char *decoded, std::size_t &decodedLength) {
    // The cursor moves only after success, so a failure is reported at the '&'.
    const XmlReference ref = readReference(rest(m_p));
    switch (ref.kind) {
    case XmlReferenceKind::Refused:
      return fail(XmlStatus::EntityRefused, m_p, "reference to an undeclared entity");
    case XmlReferenceKind::InvalidCharacter:
      return malformed(m_p, "a character reference to a character that XML does not allow");
    case XmlReferenceKind::Predefined:
    case XmlReferenceKind::Character:
      break;
    }
    decodedLength = writeUtf8(ref.character, decoded);
    m_p += ref.length;
    return true;
  }

  // '=' with blanks around it, then a quoted value; value is what is
  // between the quotes, checked as an attribute value.
  bool equalsAndValue(std::string_view &value) {
    // The value is handed back raw, with its references and line ends undecoded, so that tags
    // whose attributes nobody reads cost no copy. attributeValue decodes it on demand.
    skipSpace();
    if (m_p >= m_end || *m_p != '=')
      return malformed(m_p, "an attribute without '='");
    ++m_p;
    skipSpace();
    if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
      return malformed(m_p, "an attribute value not in quotes");
    const char quote = *m_p++;
    const char *start = m_p;
    while (true) {
      m_p = skipPlain(m_p, kStopInAttribute);
      if (m_p >= m_end)
        return malformed(start - 1, "an attribute value without its closing quote");
      const char c = *m_p;
      // Tested before the other cases, so that the other kind of quote is left as plain content:
      // the value of a='say "x"' is say "x".
      if (c == quote)
        break;
      if (c == '<')
        return malformed(m_p, "'<' in an attribute value");
      if (c == '&') {
        // The decoded character is discarded; the call is made to check the reference and step
        // past it.
        char decoded[4];
        std::size_t length = 0;
        if (!reference(decoded, length))
          return false;
      } else if (c == '"' || c == '\'') {
        ++m_p;
      } else if (!takeCharacter()) {
        return false;
      }
    }
    value = {start, static_cast<std::size_t>(m_p - start)};
    ++m_p;
    return true;
  }

  // <?xml version="1.x" encoding="UTF-8" standalone="yes"?> at the start.
  bool xmlDeclaration() {
    const char *start = m_p;
    // Steps over "<?xml"; run has already seen the blank after it.
    m_p += 5;
    skipSpace();
    std::string_view value;
    if (!startsWith(m_p, m_end, "version"))
      return malformed(m_p, "an XML declaration without a version");
    m_p += 7;
    if (!equalsAndValue(value))
      return false;
    // Requires at least one digit after "1.", and digits only: "1.0" and "1.1" pass, while "1."
    // and "2.0" do not.
    if (value.size() < 3 || value.compare(0, 2, "1.") != 0 ||
        value.find_first_not_of("0123456789", 2) != std::string_view::npos)
      return malformed(m_p, "an XML version other than 1.x");
    // The blank is remembered because a further item needs one before it. In
    // version="1.0"encoding="UTF-8" there is none, so the encoding is not looked for and the test
    // for "?>" fails.
    bool space = skipSpace();
    if (space && startsWith(m_p, m_end, "encoding")) {
      m_p += 8;
      if (!equalsAndValue(value))
        return false;
      if (!equalsIgnoringCase(value, "UTF-8"))
        return malformed(value.data(), "an encoding other than UTF-8");
      space = skipSpace();
    }
    if (space && startsWith(m_p, m_end, "standalone")) {
      m_p += 10;
      if (!equalsAndValue(value))
        return false;
      if (value != "yes" && value != "no")
        return malformed(value.data(), "a standalone declaration other than yes or no");
      skipSpace();
    }
    if (!startsWith(m_p, m_end, "?>"))
      return malformed(start, "a malformed XML declaration");
    m_p += 2;
    return true;
  }

  bool markup() {
    const char *lt = m_p;
    if (m_end - m_p < 2)
      return malformed(lt, "'<' at the end of the text");
    switch (m_p[1]) {
    case '/':
      return endTag();
    case '?':
      return processingInstruction();
    case '!':
      if (startsWith(m_p, m_end, "<!--"))
        return comment();
      if (startsWith(m_p, m_end, "<![CDATA[")) {
        if (m_open.empty())
          return malformed(lt, "a CDATA section outside the root element");
        return cdataSection();
      }
      // Only a DOCTYPE outside every element gets the status of its own; inside an element it is
      // malformed like any other unknown "<!".
      if (startsWith(m_p, m_end, "<!DOCTYPE") && m_open.empty())
        return fail(XmlStatus::DoctypeRefused, lt, "DOCTYPE and entity declarations are refused");
      return malformed(lt, "'<!' that begins neither a comment nor a CDATA section");
    default:
      return startTag();
    }
  }

  bool isDuplicate(std::string_view attribute) {
    // Must run before the attribute is added to m_attributes. The first 16 attributes are compared
    // one by one; the 17th finds 16 in the list, fills the set with them, and from then on the
    // insertion itself tells whether the name is new. This keeps a tag with very many attributes
    // from costing quadratic time.
    if (m_attributes.size() < kAttributesCheckedInLine) {
      for (const XmlAttribute &seen : m_attributes)
        if (seen.name == attribute)
          return true;
      return false;
    }
    if (m_attributeNames.empty())
      for (const XmlAttribute &seen : m_attributes)
        m_attributeNames.insert(seen.name);
    return !m_attributeNames.insert(attribute).second;
  }

  bool startTag() {
    const char *lt = m_p++;
    const std::string_view element = name();
    if (element.empty())
      return malformed(lt, "'<' that begins no tag");
    // m_rootSeen with nothing open means that the root has already been closed.
    if (m_open.empty() && m_rootSeen)
      return malformed(lt, "a second root element");
    // The set is filled only from a non-empty list, so one test covers both. Clearing the vector
    // keeps its storage for the next tag.
    if (!m_attributes.empty()) {
      m_attributes.clear();
      m_attributeNames.clear();
    }
    while (true) {
      const bool space = skipSpace();
      if (m_p >= m_end)
        return malformed(lt, "a start tag without its end");
      if (*m_p == '>') {
        ++m_p;
        return openElement(element);
      }
      if (*m_p == '/') {
        if (m_end - m_p < 2 || m_p[1] != '>')
          return malformed(m_p, "'/' in a start tag not followed by '>'");
        m_p += 2;
        // An empty-element tag gives the handler a start and an end just as a pair of tags does,
        // with no text between them.
        return openElement(element) && closeElement();
      }
      // Refuses a="1"b="2". The '>' and '/' cases come first because they need no blank before
      // them.
      if (!space)
        return malformed(m_p, "an attribute without white space before it");
      const char *at = m_p;
      const std::string_view attribute = name();
      if (attribute.empty())
        return malformed(m_p, "a bad attribute name");
      std::string_view value;
      if (!equalsAndValue(value))
        return false;
      // Checked after the value is read, but reported at the start of the repeated name.
      if (isDuplicate(attribute))
        return malformed(at, "an attribute given twice");
      m_attributes.push_back({attribute, value});
    }
  }

  bool openElement(std::string_view element) {
    m_rootSeen = true;
    // Pushed before the handler is called, so the depth counts the element itself: the root has
    // depth 1.
    m_open.push_back(element);
    bool collect = false;
    if (!m_handler.startElement(element, m_open.size(), m_attributes, collect))
      return handlerStopped();
    // Only the outermost request counts. A nested element that asks as well changes nothing, since
    // its text is being collected already and must not end the collection when it closes.
    if (collect && m_collectDepth == 0)
      m_collectDepth = m_open.size();
    return true;
  }

  bool closeElement() {
    // Called before the pop, so the handler gets the same depth as at the start of this element.
    if (!m_handler.endElement(m_open.size()))
      return handlerStopped();
    // Collection ends only with the element that began it: begun at depth 3, it goes on while an
    // element at depth 4 closes.
    if (m_collectDepth == m_open.size())
      m_collectDepth = 0;
    m_open.pop_back();
    return true;
  }

  bool endTag() {
    const char *lt = m_p;
    m_p += 2;
    if (!m_open.empty()) {
      // The end tag that belongs: the open name, then no more name.
      const std::string_view open = m_open.back();
      // The length test leaves room for the byte after the name. "</Row>" is settled here when
      // "Row" is open; "</Row >" has a blank in place of the '>' and takes the slower way below.
      if (static_cast<std::size_t>(m_end - m_p) > open.size() &&
          std::memcmp(m_p, open.data(), open.size()) == 0 && m_p[open.size()] == '>') {
        m_p += open.size() + 1;
        return closeElement();
      }
    }
    const std::string_view element = name();
    if (element.empty())
      return malformed(lt, "'</' that begins no end tag");
    skipSpace();
    if (m_p >= m_end || *m_p != '>')
      return malformed(m_p, "an end tag without '>'");
    ++m_p;
    if (m_open.empty())
      return malformed(lt, "an end tag without its start tag");
    // The whole names are compared, prefix included, so "<a:Row>" cannot be closed by "</b:Row>".
    if (element != m_open.back())
      return malformed(lt, "end tag </" + std::string(element) + "> where </" +
                               std::string(m_open.back()) + "> belongs");
    return closeElement();
  }

  bool processingInstruction() {
    const char *lt = m_p;
    m_p += 2;
    const std::string_view target = name();
    if (target.empty())
      return malformed(lt, "a processing instruction without a target");
    if (equalsIgnoringCase(target, "xml"))
      return malformed(lt, "an XML declaration that is not at the start of the text");
    // An instruction may consist of its target alone; otherwise a blank must separate the target
    // from its content.
    if (startsWith(m_p, m_end, "?>")) {
      m_p += 2;
      return true;
    }
    if (!skipSpace())
      return malformed(m_p, "a processing instruction target not followed by a blank");
    while (true) {
      m_p = skipPlain(m_p, kStopInPi);
      if (m_p >= m_end)
        return malformed(lt, "a processing instruction without its end");
      if (*m_p == '?') {
        ++m_p;
        if (m_p < m_end && *m_p == '>') {
          ++m_p;
          return true;
        }
      } else if (!takeCharacter()) {
        return false;
      }
    }
  }

  bool comment() {
    const char *lt = m_p;
    // Steps over the whole opening, so its own dashes cannot serve as the close: "<!-->" is still
    // open.
    m_p += 4;
    while (true) {
      m_p = skipPlain(m_p, kStopInComment);
      if (m_p >= m_end)
        return malformed(lt, "a comment without its end");
      if (*m_p == '-') {
        // Two dashes may stand only in the closing "-->". A comment that ends in "--->" is
        // refused, since its first two dashes are followed by another dash.
        if (m_end - m_p >= 2 && m_p[1] == '-') {
          if (m_end - m_p >= 3 && m_p[2] == '>') {
            m_p += 3;
            return true;
          }
          return malformed(m_p, "'--' inside a comment");
        }
        ++m_p;
      } else if (!takeCharacter()) {
        return false;
      }
    }
  }

  // Hands a line end over as "\n" and steps past it ("\r\n" or "\r").
  bool lineEnd() {
    // The caller must deliver the run before the '\r' first and begin a new one afterwards, or the
    // pieces would arrive out of order or twice.
    ++m_p;
    if (m_p < m_end && *m_p == '\n')
      ++m_p;
    static const char kNewline[] = "\n";
    // The flag is false because the newline comes from the static array rather than from the
    // scanned text.
    return deliver(kNewline, kNewline + 1, false);
  }

  bool cdataSection() {
    const char *lt = m_p;
    m_p += 9;
    // Start of the run not yet delivered. It moves only after a line end, so the rest of the
    // section goes out as unbroken views of the text.
    const char *piece = m_p;
    while (true) {
      m_p = skipPlain(m_p, kStopInCdata);
      if (m_p >= m_end)
        return malformed(lt, "a CDATA section without its end");
      if (*m_p == ']') {
        if (m_end - m_p >= 3 && m_p[1] == ']' && m_p[2] == '>') {
          if (!deliver(piece, m_p))
            return false;
          m_p += 3;
          return true;
        }
        // Steps by one so that overlapping brackets work: in "]]]>" the first ']' is content and
        // the remaining three characters close the section.
        ++m_p;
      } else if (*m_p == '\r') {
        if (!deliver(piece, m_p) || !lineEnd())
          return false;
        piece = m_p;
      } else if (!takeCharacter()) {
        return false;
      }
    }
  }

  // Text inside an element, up to the next '<' or the end.
  bool characterData() {
    const char *piece = m_p;
    while (true) {
      m_p = skipPlain(m_p, kStopInText);
      // The '<' is left for run to dispatch. Reaching the end is no error here; run reports the
      // element that is still open.
      if (m_p >= m_end || *m_p == '<')
        return deliver(piece, m_p);
      switch (*m_p) {
      case '&': {
        // The text before the reference goes out first to keep the order: "a&amp;b" arrives as
        // "a", "&" and "b".
        if (!deliver(piece, m_p))
          return false;
        char decoded[4];
        std::size_t length = 0;
        // The decoded bytes live in a local array, so the handler must use or copy them during the
        // call; false marks them as lying outside the text.
        if (!reference(decoded, length) || !deliver(decoded, decoded + length, false))
          return false;
        piece = m_p;
        break;
      }
      case ']':
        if (m_end - m_p >= 3 && m_p[1] == ']' && m_p[2] == '>')
          return malformed(m_p, "']]>' in text");
        // A single ']' is ordinary text and stays in the current run.
        ++m_p;
        break;
      case '\r':
        if (!deliver(piece, m_p) || !lineEnd())
          return false;
        piece = m_p;
        break;
      default:
        // A valid multibyte character also stays in the current run, as piece does not move; a
        // control byte ends the scan.
        if (!takeCharacter())
          return false;
      }
    }
  }

  const char *const m_begin;
  const char *const m_end;
  const char *m_p;
  XmlScanHandler &m_handler;
  // Views into the scanned text rather than copies, so deep nesting costs one view for each open
  // element.
  std::vector<std::string_view> m_open;                  // names of the open elements, root first
  XmlAttributes m_attributes;                            // of the tag being read
  std::unordered_set<std::string_view> m_attributeNames; // for tags with many
  std::size_t m_collectDepth = 0; // depth of the collected element, 0 for none
  bool m_rootSeen = false;
  XmlParseOutcome m_outcome;
};

// Leaves the collect flag as openElement set it, false, so the scan checks the text without
// handing it over.
class NothingToKeep : public XmlScanHandler {
public:
  bool startElement(std::string_view, std::size_t, const XmlAttributes &, bool &) override {
    return true;
  }
  bool endElement(std::size_t) override { return true; }
  bool text(std::string_view, bool) override { return true; }
};

} // namespace

// Expects a value that the scanner has already checked, because it relies on each '&' beginning a
// valid reference. Literal tabs and line ends become blanks, while a character written as a
// reference is kept: "&#9;" stays a tab.
std::string attributeValue(std::string_view rawValue) {
  std::string value;
  value.reserve(rawValue.size());
  for (std::size_t i = 0; i < rawValue.size(); ++i) {
    const char c = rawValue[i];
    if (c == '&') {
      const XmlReference ref = readReference(rawValue.substr(i));
      char decoded[4];
      value.append(decoded, writeUtf8(ref.character, decoded));
      // One less than the length, because the loop adds one itself: for "&lt;" at 0, i becomes 3
      // and then 4.
      i += ref.length - 1;
    } else if (c == '\r') {
      value += ' ';
      // A "\r\n" pair gives a single blank.
      if (i + 1 < rawValue.size() && rawValue[i + 1] == '\n')
        ++i;
    } else if (c == '\t' || c == '\n') {
      value += ' ';
    } else {
      value += c;
    }
  }
  return value;
}

// text[length] must be a readable NUL, which ends the scanner's unchecked runs. An allocation that
// fails in the scanner, or in a handler that throws bad_alloc, becomes a status with offset 0
// instead of leaving as an exception.
XmlParseOutcome scanXml(const char *text, std::size_t length, XmlScanHandler &handler) {
  try {
    return Scanner(text, length, handler).run();
  } catch (const std::bad_alloc &) {
    XmlParseOutcome outcome;
    outcome.status = XmlStatus::NoMemory;
    outcome.reason = "out of memory";
    return outcome;
  }
}

XmlParseOutcome checkXml(const std::string &text) {
  NothingToKeep nothing;
  // c_str guarantees the NUL at size() that the scan needs.
  return scanXml(text.c_str(), text.size(), nothing);
}

} // namespace moncli
