/*
 * The sessions of a user's logins, one per hub, kept in a file that only
 * the user can read: $XDG_CONFIG_HOME/moncli/session (else
 * ~/.config/moncli/session), mode 0600 in a directory that only the user
 * can write.  The file is written whole into a new file and renamed over
 * the old one, so a reader never sees half of it; writers take a lock on
 * the directory, so that two logins at once keep both sessions.  A file
 * that group or others can read or write, or that another user owns, is
 * refused: its token may have been seen, or be someone else's.  So is a
 * directory that group or others can write, or that another user owns,
 * once it holds a session file: its files are theirs to replace.
 *
 * Format: one "name=value" per line.  "current=HUB" names the hub that
 * commands go to when none is named; each session starts with "hub=HUB"
 * and goes on with user, token and expires (unix seconds).  A file of an
 * earlier moncli holds one session and no current hub; it is read as it
 * is and rewritten in this form at the next change.  A token is only ever
 * sent to the hub it came from.
 */
#ifndef MONCLI_SESSION_FILE_H
#define MONCLI_SESSION_FILE_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hub_identity.h"

namespace moncli {

struct Session {
  std::string hubUrl; // the hub's identity (hub_identity.h)
  std::string user;
  std::string token;
  long long expires = 0; // unix seconds; 0 unknown
};

struct SessionList {
  std::string current;           // the identity of the current hub; "" none
  std::vector<Session> sessions; // in the order of their logins, the latest last

  // The session of hub (any spelling of its URL or list; see matchHub), or
  // null.
  const Session *find(std::string_view hub) const;
  // Adds session, in place of the one of the same hub.
  void put(Session session);
  // Removes the session of the hub with this identity, and the hub as the
  // current one; false when there was none.
  bool remove(std::string_view identity);
};

enum class SessionFile { Ok, Missing, Unsafe, Unreadable };

std::string sessionFilePath();

// Reads the sessions; problem says why when the result is not Ok.  Missing
// also when the configuration directory does not exist or holds no file.
SessionFile readSessions(SessionList &list, std::string &problem);

// Whether a login could keep its session: the configuration directory
// exists (it is made, mode 0700, when it does not) and is not refused.
bool sessionDirectoryUsable(std::string &problem);

// What updateSessions does with a session file it refuses or cannot read
// (a refused directory is never written to).
enum class RefusedFile {
  Keep,    // leave it as it is and fail
  Replace, // start from no sessions: a login's, since its tokens may have been seen
};

// Reads the sessions (none when there is no file), lets change edit them
// and writes them back, with the directory locked throughout; an empty
// list removes the file.  False, with problem set, when the file could not
// be read or written, or change returned false (it sets problem then).
// True with problem set: a refused file was replaced, and problem says why
// it was refused.
bool updateSessions(const std::function<bool(SessionList &list, std::string &problem)> &change,
                    RefusedFile refusedFile, std::string &problem);

} // namespace moncli

#endif
