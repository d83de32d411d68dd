// The sessions file (see session_file.h).
#include "session_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_trust.h"
#include "settings.h"

namespace moncli {
namespace {

const std::size_t kMaxSessionFileBytes = 64 * 1024;
const char kFileName[] = "session";

std::string errorText(const std::string &what, int error) {
  return what + ": " + std::strerror(error);
}

// Creates directory and its missing parents, each of mode 0700.
bool makeDirectories(const std::string &directory, std::string &problem) {
  std::size_t slash = 0;
  while (true) {
    slash = directory.find('/', slash + 1);
    const std::string part = directory.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = errorText("cannot create " + part, errno);
      return false;
    }
    if (slash == std::string::npos)
      return true;
  }
}

bool hasNewline(const std::string &text) { return text.find_first_of("\r\n") != std::string::npos; }

// The sessions of text; a session without hub or token is left out.  The
// hubs are taken as they are written (login writes them normalised): a
// command that only asks which hub is current, and goes to the embedded
// hub, then never loads libcurl, whose URL parser normalises them.
SessionList parseSessions(const std::string &text) {
  SessionList list;
  std::vector<Session> read;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name == "hub")
      read.push_back(Session{value, "", "", 0});
    else if (name == "current" && read.empty())
      list.current = value;
    else if (read.empty())
      continue;
    else if (name == "user")
      read.back().user = value;
    else if (name == "token")
      read.back().token = value;
    else if (name == "expires")
      read.back().expires = std::strtoll(value.c_str(), nullptr, 10);
  }
  bool currentHasSession = false;
  for (Session &session : read)
    if (!session.hubUrl.empty() && !session.token.empty()) {
      currentHasSession = currentHasSession || session.hubUrl == list.current;
      list.sessions.push_back(std::move(session));
    }
  if (!currentHasSession)
    list.current.clear();
  return list;
}

std::string sessionsText(const SessionList &list) {
  std::string text = "# moncli sessions: written by moncli login and logout\n";
  if (!list.current.empty())
    text += "current=" + list.current + "\n";
  for (const Session &session : list.sessions)
    text += "hub=" + session.hubUrl + "\nuser=" + session.user + "\ntoken=" + session.token +
            "\nexpires=" + std::to_string(session.expires) + "\n";
  return text;
}

// The configuration directory, opened for reading, or -1 with problem and
// result set (Missing when there is none).  Whoever can write the directory
// can put a file of their own in the session file's place, or take ours
// away, so it is held to the rules of a plug-in directory: the user's own,
// and no one else's to write.  A symbolic link to such a directory is fine:
// the checks look at the directory opened.  For reading, a directory that
// holds no session file has nothing to distrust.
int openConfigDirectory(const std::string &directory, bool forReading, std::string &problem,
                        SessionFile &result) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    result = errno == ENOENT ? SessionFile::Missing : SessionFile::Unreadable;
    problem = errorText("cannot open the configuration directory " + directory, errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    result = SessionFile::Unreadable;
    problem = errorText("cannot read the configuration directory " + directory, errno);
    close(fd);
    return -1;
  }
  const std::string reason = filetrust::distrust(info, filetrust::kOwnDirectory);
  if (!reason.empty()) {
    struct stat file;
    result =
        forReading && fstatat(fd, kFileName, &file, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
            ? SessionFile::Missing
            : SessionFile::Unsafe;
    problem = "refusing the configuration directory " + directory + " (" +
              filetrust::modeAndOwner(info) + "): " + reason;
    close(fd);
    return -1;
  }
  return fd;
}

// Reads the session file of the directory opened as directoryFd.
SessionFile readSessionFile(int directoryFd, SessionList &list, std::string &problem) {
  const std::string path = sessionFilePath();
  // Opened through the directory just checked, so that the file read is
  // the one in that directory.
  const int fd = openat(directoryFd, kFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int openError = errno;
    if (openError == ENOENT)
      return SessionFile::Missing;
    problem = errorText("cannot read the session file " + path, openError);
    return openError == ELOOP ? SessionFile::Unsafe : SessionFile::Unreadable;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    problem = "the session file " + path + " is not a regular file";
    return SessionFile::Unsafe;
  }
  const std::string reason = filetrust::distrust(info, filetrust::kPrivateFile);
  if (!reason.empty()) {
    close(fd);
    problem = "refusing the session file " + path + " (" + filetrust::modeAndOwner(info) +
              "): " + reason + "; log in again to replace it";
    return SessionFile::Unsafe;
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxSessionFileBytes)
      break;
  }
  const int readError = n < 0 ? errno : 0;
  close(fd);
  if (readError != 0 || text.size() > kMaxSessionFileBytes) {
    problem = readError ? errorText("cannot read the session file " + path, readError)
                        : "the session file " + path + " is too large";
    return SessionFile::Unreadable;
  }
  list = parseSessions(text);
  return SessionFile::Ok;
}

bool writeSessionFile(const std::string &directory, const SessionList &list, std::string &problem) {
  for (const Session &session : list.sessions)
    if (hasNewline(session.hubUrl) || hasNewline(session.user) || hasNewline(session.token)) {
      problem = "the session holds a line break";
      return false;
    }
  const std::string path = sessionFilePath();
  if (list.sessions.empty()) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT)
      return true;
    problem = errorText("cannot remove the session file " + path, errno);
    return false;
  }
  std::string temporary = directory + "/" + kFileName + ".XXXXXX";
  // mkstemp creates the file with mode 0600 whatever the umask.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    problem = errorText("cannot create a file in " + directory, errno);
    return false;
  }
  std::string text = sessionsText(list);
  bool ok = fchmod(fd, 0600) == 0;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      written += static_cast<std::size_t>(n);
  }
  explicit_bzero(text.data(), text.size());
  ok = ok && fsync(fd) == 0;
  const int error = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  problem = errorText("cannot write the session file " + path, ok ? errno : error);
  unlink(temporary.c_str());
  return false;
}

// The configuration directory, made when missing and opened once it is
// found to be the user's own; -1 with the problem otherwise.
int openSessionDirectory(const std::string &directory, std::string &problem) {
  if (!makeDirectories(directory, problem))
    return -1;
  SessionFile refused = SessionFile::Ok;
  return openConfigDirectory(directory, false, problem, refused);
}

} // namespace

const Session *SessionList::find(std::string_view hub) const {
  const Session *member = nullptr;
  for (const Session &session : sessions) {
    const HubMatch match = matchHub(hub, session.hubUrl);
    if (match == HubMatch::Same)
      return &session;
    if (match == HubMatch::Member)
      member = &session; // the latest login wins
  }
  return member;
}

void SessionList::put(Session session) {
  const std::string keep = current;
  remove(session.hubUrl);
  current = keep;
  sessions.push_back(std::move(session));
}

bool SessionList::remove(std::string_view identity) {
  const auto same = [identity](const Session &session) {
    return matchHub(identity, session.hubUrl) == HubMatch::Same;
  };
  if (!current.empty() && matchHub(identity, current) == HubMatch::Same)
    current.clear();
  const auto gone = std::remove_if(sessions.begin(), sessions.end(), same);
  const bool found = gone != sessions.end();
  for (auto it = gone; it != sessions.end(); ++it)
    explicit_bzero(it->token.data(), it->token.size());
  sessions.erase(gone, sessions.end());
  return found;
}

std::string sessionFilePath() { return configDirectory() + "/" + kFileName; }

SessionFile readSessions(SessionList &list, std::string &problem) {
  list = SessionList{};
  SessionFile refused = SessionFile::Ok;
  const int directoryFd = openConfigDirectory(configDirectory(), true, problem, refused);
  if (directoryFd < 0) {
    if (refused == SessionFile::Missing)
      problem.clear();
    return refused;
  }
  const SessionFile state = readSessionFile(directoryFd, list, problem);
  close(directoryFd);
  return state;
}

bool sessionDirectoryUsable(std::string &problem) {
  const int directoryFd = openSessionDirectory(configDirectory(), problem);
  if (directoryFd < 0)
    return false;
  close(directoryFd);
  return true;
}

bool updateSessions(const std::function<bool(SessionList &list, std::string &problem)> &change,
                    RefusedFile refusedFile, std::string &problem) {
  problem.clear();
  const std::string directory = configDirectory();
  const int directoryFd = openSessionDirectory(directory, problem);
  if (directoryFd < 0)
    return false;
  // The lock lives as long as the descriptor; it keeps a concurrent login
  // or logout from writing a list that lacks this one's change.
  if (flock(directoryFd, LOCK_EX) != 0) {
    problem = errorText("cannot lock the configuration directory " + directory, errno);
    close(directoryFd);
    return false;
  }
  SessionList list;
  const SessionFile state = readSessionFile(directoryFd, list, problem);
  const bool readable = state == SessionFile::Ok || state == SessionFile::Missing;
  if (!readable && refusedFile == RefusedFile::Replace)
    list = SessionList{};
  const bool ok = (readable || refusedFile == RefusedFile::Replace) && change(list, problem) &&
                  writeSessionFile(directory, list, problem);
  for (Session &session : list.sessions)
    explicit_bzero(session.token.data(), session.token.size());
  close(directoryFd);
  return ok;
}

} // namespace moncli
