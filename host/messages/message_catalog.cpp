// Message and resource files (see message_catalog.h).
#include "message_catalog.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "problem_report.h"
#include "xml_document.h"

namespace moncli {

// Loads XML catalogues of texts by key and fills the texts with inserts. A lookup by file name
// goes through the one shared store, which searches its directories in order, parses the first
// copy it can open and keeps the outcome under that name. A failure is kept too, as a null entry,
// so later lookups neither read nor report the file again. The store owns the catalogues, and the
// pointers it hands out last until the directories are set anew.
const char kHostMessageFile[] = "moncli_msg.xml";

namespace {

std::string_view trimmed(std::string_view text) {
  const char *blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// "sub/a.xml" fails on its slash and ".." by comparison, so directory + "/" + name always means an
// entry directly in that directory.
bool isPlainFileName(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

bool readFile(const std::string &path, std::string &contents, int &error) {
  // Binary mode keeps the bytes as they are in the file, so the offset in a parse problem counts
  // the file's own bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = errno;
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  contents = buffer.str();
  return true;
}

} // namespace

bool Catalogue::load(std::string_view text, std::string &problem) {
  pugi::xml_document doc;
  const XmlParseOutcome parsed = parseXml(text, doc);
  if (parsed.status != XmlStatus::Ok) {
    problem = parsed.reason + " at byte " + std::to_string(parsed.offset);
    return false;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "catalogue") != 0) {
    problem = "the root element is not <catalogue>";
    return false;
  }
  // The texts gather in a local map and move to the member only at the end, so a refused file
  // leaves the catalogue as it was.
  std::unordered_map<std::string, std::string> texts;
  // Only direct children named text are read; other elements are passed over without a problem.
  for (pugi::xml_node entry = root.child("text"); entry; entry = entry.next_sibling("text")) {
    const pugi::xml_attribute key = entry.attribute("key");
    if (!key || *key.value() == '\0') {
      problem = "a <text> without key";
      return false;
    }
    // Copied within this statement because trimmed returns a view, which must not outlive the text
    // it was cut from.
    const std::string value(trimmed(textContent(entry)));
    if (!texts.emplace(key.value(), value).second) {
      problem = std::string("key ") + key.value() + " given twice";
      return false;
    }
  }
  m_texts = std::move(texts);
  return true;
}

const std::string *Catalogue::find(std::string_view key) const {
  const auto found = m_texts.find(std::string(key));
  return found == m_texts.end() ? nullptr : &found->second;
}

void CatalogueStore::setDirectories(std::vector<std::string> directories) {
  m_directories = std::move(directories);
  // Also forgets earlier failures, so a file missing before is searched for again.
  m_loaded.clear();
}

const Catalogue *CatalogueStore::get(const std::string &fileName) {
  const auto known = m_loaded.find(fileName);
  if (known != m_loaded.end())
    return known->second.get();
  std::unique_ptr<Catalogue> catalogue;
  if (!isPlainFileName(fileName)) {
    reportProblem("refusing the resource file name \"" + printable(fileName) +
                  "\": it must be a plain file name");
  } else {
    std::string contents;
    std::string path;
    bool found = false;
    // The first copy that opens ends the search: if load then refuses it, later directories are
    // not tried.
    for (const std::string &directory : m_directories) {
      path = directory + "/" + fileName;
      int error = 0;
      if (readFile(path, contents, error)) {
        found = true;
        break;
      }
    }
    if (!found) {
      std::string where;
      for (const std::string &directory : m_directories)
        where += (where.empty() ? "" : ", ") + directory;
      reportProblem("resource file " + fileName + " not found in " +
                    (where.empty() ? std::string("(no resource directory)") : where));
    } else {
      catalogue = std::make_unique<Catalogue>();
      std::string problem;
      if (!catalogue->load(contents, problem)) {
        reportProblem("resource file " + path + " refused: " + problem);
        catalogue.reset();
      }
    }
  }
  // Taken before the move, which leaves the local pointer null; the catalogue itself stays at the
  // same address as the map grows.
  const Catalogue *result = catalogue.get();
  m_loaded.emplace(fileName, std::move(catalogue));
  return result;
}

CatalogueStore &catalogues() {
  static CatalogueStore store;
  return store;
}

// One pass over the text, so a "%2" inside an insert is shown as it is. With the single insert
// "a", "%1 of %2: 5%%" gives "a of : 5%". "%10" is insert 1 followed by "0", while "%0", "%x" and
// a closing "%" are copied unchanged.
std::string placeInserts(std::string_view text, const std::vector<std::string> &inserts) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9') {
        const std::size_t index = static_cast<std::size_t>(next - '1');
        if (index < inserts.size())
          out += inserts[index];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

} // namespace moncli
