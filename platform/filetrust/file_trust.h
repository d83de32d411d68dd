/*
 * Whether a file or directory can be trusted with what moncli keeps in it or
 * takes from it: a session token, trace records, plug-in code.  Anyone who
 * can write such a file, or the directory that holds it, decides what it
 * says; anyone who can read it reads what it holds.  Every check names what
 * it saw in the same words, so that a refusal says how to put it right.
 *
 * The checks take what fstat(2) says of a descriptor already open, so that
 * the object checked is the object used.
 */
#ifndef PLATFORM_FILETRUST_FILE_TRUST_H
#define PLATFORM_FILETRUST_FILE_TRUST_H

#include <string>

#include <sys/stat.h>

namespace filetrust {

struct Rule {
  bool rootMayOwn;    // root, as well as the effective user, may own it
  bool othersMayRead; // group and others may read (never write) it
};

// The user's own, no one else's to read or write: a session or trace file.
inline constexpr Rule kPrivateFile{false, false};
// The user's own, others may read but not write: the session's directory.
inline constexpr Rule kOwnDirectory{false, true};
// The user's or root's, others may read but not write: plug-ins and the
// directories they are loaded from.
inline constexpr Rule kInstalledCode{true, true};

// Why the object is not to be trusted under rule ("another user owns it",
// "group or others can write to it", ...), or "" when it is.
std::string distrust(const struct stat &info, Rule rule);

// "mode 0755, owner alice": the permission bits (set-id and sticky bits
// included) and the owner's name, else its number.
std::string modeAndOwner(const struct stat &info);

} // namespace filetrust

#endif
