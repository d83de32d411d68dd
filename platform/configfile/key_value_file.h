/*
 * A configuration file of "key = value" lines, as moncli's user defaults
 * and monhub's serve settings are written:
 *
 *   # comments on lines of their own
 *   key = value
 *   other = " a value with blanks at its ends "
 *
 * Blanks around the key and the value do not count; a value in double
 * quotes keeps them.  Which keys exist and what their values mean is the
 * reader's business: this file only splits the lines and says where each
 * entry stands, so that a refusal can name the file and line.
 *
 * Such a file decides what a program does, so it is read only when no one
 * but its owner can write it or the directory it lies in (filetrust), and
 * its owner is one the caller trusts.  The checks are made on the opened
 * file.
 */
#ifndef PLATFORM_CONFIGFILE_KEY_VALUE_FILE_H
#define PLATFORM_CONFIGFILE_KEY_VALUE_FILE_H

#include <string>
#include <vector>

#include "file_trust.h"

namespace configfile {

struct Entry {
  std::string key;
  std::string value;
  std::string where; // "PATH:LINE", for messages
};

struct Trust {
  filetrust::Rule file;      // the file itself
  filetrust::Rule directory; // the directory that holds it
};

enum class WhenMissing {
  kNoEntries, // a missing file holds none
  kRefuse,    // a missing file is a problem
};

// Far above any real file; a larger one is a mistake.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Reads the file's entries.  False, with problem set (naming the file, and
// the line where there is one), for a file that cannot be read or trusted,
// or a line that is no "key = value".
bool readKeyValueFile(const std::string &path, Trust trust, WhenMissing missing,
                      std::vector<Entry> &entries, std::string &problem);

} // namespace configfile

#endif
