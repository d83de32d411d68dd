/*
 * The session token of a login, kept in a file that only its user can read:
 * $XDG_CONFIG_HOME/moncli/session (else ~/.config/moncli/session), mode
 * 0600 in a directory of mode 0700.  The file is written whole into a new
 * file and renamed over the old one, so a reader never sees half of it.  A
 * file that group or others can read, or that another user owns, is refused:
 * its token may have been seen.  So is a directory that group or others can
 * write, or that another user owns: its files are theirs to replace.
 *
 * Format: one "name=value" per line: hub, user, token, expires (unix
 * seconds).  The token is only ever sent to the hub it came from.
 */
#ifndef MONCLI_SESSION_FILE_H
#define MONCLI_SESSION_FILE_H

#include <string>
#include <string_view>

namespace moncli {

struct Session {
  std::string hubUrl;
  std::string user;
  std::string token;
  long long expires = 0; // unix seconds; 0 unknown
};

enum class SessionFile { Ok, Missing, Unsafe, Unreadable };

std::string sessionFilePath();

// Reads the session file; problem says why when the result is not Ok.
SessionFile readSession(Session &session, std::string &problem);
bool writeSession(const Session &session, std::string &problem);
// Removes the session file; true also when there was none.
bool removeSession(std::string &problem);

// The URL as sessions compare it: without trailing slashes.
std::string normalizedHubUrl(std::string_view url);

} // namespace moncli

#endif
