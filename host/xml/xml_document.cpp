// Strict reading of XML texts on top of pugixml (see xml_document.h).
#include "xml_document.h"

#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "xml_characters.h"

namespace moncli {
namespace {

// Sections whose '&' is plain text rather than a reference.
struct Section {
  const char *open;
  const char *close;
};
const Section kTextSections[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};

// The first place at or after from where needle stands, or npos.  A rowset
// is mostly '<' and '>', so the scan runs memchr over the needle's first
// other character, which is rare in such a text, and compares around it.
std::size_t findText(std::string_view text, std::size_t from, std::string_view needle) {
  const std::size_t anchor = needle.find_first_not_of("<>");
  if (anchor == std::string_view::npos || from >= text.size() || text.size() - from < needle.size())
    return text.find(needle, from);
  const char *const begin = text.data();
  const char *const last = begin + text.size() - (needle.size() - anchor - 1);
  const char *scan = begin + from + anchor;
  while (scan < last) {
    const void *hit = std::memchr(scan, needle[anchor], static_cast<std::size_t>(last - scan));
    if (hit == nullptr)
      return std::string_view::npos;
    const char *start = static_cast<const char *>(hit) - anchor;
    if (std::memcmp(start, needle.data(), needle.size()) == 0)
      return static_cast<std::size_t>(start - begin);
    scan = static_cast<const char *>(hit) + 1;
  }
  return std::string_view::npos;
}

// Finds the comments, CDATA sections and processing instructions of a text
// in order.  Each opening is searched for only when the last place found
// for it lies behind the scan, and an opening that is not found once is
// never searched for again, so the whole text is read at most once per kind
// however many references it holds.
class TextSectionFinder {
public:
  explicit TextSectionFinder(std::string_view text) : m_text(text) {
    for (std::size_t &at : m_nextOpen)
      at = kNotSearched;
  }

  // The first section at or after from: its start and the position just
  // past its end (npos, npos if none).
  std::pair<std::size_t, std::size_t> next(std::size_t from) {
    std::size_t best = std::string_view::npos;
    const Section *found = nullptr;
    for (std::size_t i = 0; i < std::size(kTextSections); ++i) {
      std::size_t &at = m_nextOpen[i];
      if (at == kNotSearched || (at != std::string_view::npos && at < from))
        at = findText(m_text, from, kTextSections[i].open);
      if (at < best) {
        best = at;
        found = &kTextSections[i];
      }
    }
    if (found == nullptr)
      return {std::string_view::npos, std::string_view::npos};
    const std::size_t end = findText(m_text, best + std::strlen(found->open), found->close);
    return {best, end == std::string_view::npos ? m_text.size() : end + std::strlen(found->close)};
  }

private:
  static constexpr std::size_t kNotSearched = std::string_view::npos - 1;
  std::string_view m_text;
  std::size_t m_nextOpen[std::size(kTextSections)];
};

struct RefusedReference {
  std::size_t offset = std::string_view::npos; // npos when none
  XmlReferenceKind kind = XmlReferenceKind::Refused;
};

// Finds the first '&' that does not begin an allowed reference, outside
// comments, CDATA sections and processing instructions.
// One pass: text sections are looked for only once an '&' is met, and then
// only as far as the scan has come.
RefusedReference findRefusedReference(std::string_view text) {
  std::size_t pos = 0;
  bool sectionKnown = false;
  TextSectionFinder sections(text);
  std::pair<std::size_t, std::size_t> section;
  while (pos < text.size()) {
    const void *hit = std::memchr(text.data() + pos, '&', text.size() - pos);
    if (hit == nullptr)
      return {};
    const auto amp = static_cast<std::size_t>(static_cast<const char *>(hit) - text.data());
    if (!sectionKnown) {
      section = sections.next(0);
      sectionKnown = true;
    }
    while (section.first != std::string_view::npos && section.second <= amp)
      section = sections.next(section.second);
    if (section.first != std::string_view::npos && section.first < amp) {
      pos = section.second;
      continue;
    }
    const XmlReference reference = readReference(text.substr(amp));
    if (reference.kind == XmlReferenceKind::Refused ||
        reference.kind == XmlReferenceKind::InvalidCharacter)
      return {amp, reference.kind};
    pos = amp + reference.length;
  }
  return {};
}

} // namespace

XmlParseOutcome parseXml(std::string_view text, pugi::xml_document &doc) {
  XmlParseOutcome outcome;
  doc.reset();
  // Whitespace is text like any other (a cell "<VERSION> </VERSION>" keeps
  // its blank, mixed content keeps its spaces), as XML reads it.  Text is
  // stored in its element, which halves the number of nodes of a rowset.
  const unsigned options =
      pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata | pugi::parse_doctype;
  pugi::xml_parse_result result;
  try {
    result = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
  } catch (const std::bad_alloc &) {
    outcome.status = XmlStatus::NoMemory;
    outcome.reason = "out of memory";
    return outcome;
  }
  if (result.status == pugi::status_out_of_memory) {
    outcome.status = XmlStatus::NoMemory;
    outcome.reason = "out of memory";
    return outcome;
  }
  if (!result) {
    outcome.status = XmlStatus::Malformed;
    outcome.offset = static_cast<std::size_t>(result.offset);
    outcome.reason = result.description();
    return outcome;
  }
  for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_doctype) {
      outcome.status = XmlStatus::DoctypeRefused;
      outcome.reason = "DOCTYPE and entity declarations are refused";
      doc.reset();
      return outcome;
    }
  }
  if (!doc.document_element()) {
    outcome.status = XmlStatus::Malformed;
    outcome.reason = "no element";
    doc.reset();
    return outcome;
  }
  // Checked after the parse so that a DOCTYPE is reported as such even when
  // its entities are used further on.
  const RefusedReference refused = findRefusedReference(text);
  if (refused.offset != std::string_view::npos) {
    const bool entity = refused.kind == XmlReferenceKind::Refused;
    outcome.status = entity ? XmlStatus::EntityRefused : XmlStatus::Malformed;
    outcome.offset = refused.offset;
    outcome.reason = entity ? "reference to an undeclared entity"
                            : "a character reference to a character that XML does not allow";
    doc.reset();
    return outcome;
  }
  return outcome;
}

const char *localName(const pugi::xml_node &node) {
  const char *name = node.name();
  const char *colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool hasName(const pugi::xml_node &node, const char *name) {
  return std::strcmp(localName(node), name) == 0;
}

std::string textContent(const pugi::xml_node &root) {
  // Iterative: a cell may nest deeply.  With embedded text an element
  // carries its first run of text itself.
  std::string out = root.value();
  pugi::xml_node node = root.first_child();
  while (node) {
    switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
      out += node.value();
      break;
    case pugi::node_element:
      out += node.value();
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      break;
    default:
      break;
    }
    while (node && node != root && !node.next_sibling())
      node = node.parent();
    if (!node || node == root)
      break;
    node = node.next_sibling();
  }
  return out;
}

void appendEscapedXml(std::string &out, std::string_view text) {
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
}

} // namespace moncli
