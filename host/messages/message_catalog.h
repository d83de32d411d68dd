/*
 * The host's message and resource files: XML catalogues of texts by key.
 *
 *   <?xml version="1.0" encoding="UTF-8"?>
 *   <catalogue>
 *     <text key="001U">Node</text>
 *     <text key="005E">Managed system %1 is not known to the hub.</text>
 *   </catalogue>
 *
 * A text may hold %1 to %9, where the inserts of a message go, and %% for a
 * percent sign.  Surrounding white space of a text is dropped.  A file with a
 * DOCTYPE, another root element, a text without key or a key given twice is
 * refused as a whole.
 *
 * Files are looked up by plain name (no directory part) in the resource
 * directories, in order; each is read once per run.
 */
#ifndef MONCLI_MESSAGE_CATALOG_H
#define MONCLI_MESSAGE_CATALOG_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moncli {

class Catalogue {
public:
  // Reads the catalogue in text; false, with problem set, when it is refused.
  bool load(std::string_view text, std::string &problem);
  // The text of key, or null when the catalogue has none.
  const std::string *find(std::string_view key) const;

private:
  std::unordered_map<std::string, std::string> m_texts;
};

class CatalogueStore {
public:
  void setDirectories(std::vector<std::string> directories);
  const std::vector<std::string> &directories() const { return m_directories; }

  // The catalogue of the named file; null when it cannot be found or read.
  // The first failure for a file is reported on standard error.
  const Catalogue *get(const std::string &fileName);

private:
  std::vector<std::string> m_directories;
  std::map<std::string, std::unique_ptr<Catalogue>> m_loaded; // null: failed before
};

// The host's catalogues (directories set by main).
CatalogueStore &catalogues();

// The host's own message file, for message references.
extern const char kHostMessageFile[];

// text with %1..%9 replaced by inserts[0..8] (empty when there is no such
// insert) and %% by %.
std::string placeInserts(std::string_view text, const std::vector<std::string> &inserts);

} // namespace moncli

#endif
