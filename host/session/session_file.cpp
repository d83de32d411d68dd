// The session token file (see session_file.h).
#include "session_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_trust.h"
#include "settings.h"

namespace moncli {
namespace {

const std::size_t kMaxSessionFileBytes = 64 * 1024;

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

void parseSessionText(const std::string &text, Session &session) {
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
      session.hubUrl = value;
    else if (name == "user")
      session.user = value;
    else if (name == "token")
      session.token = value;
    else if (name == "expires")
      session.expires = std::strtoll(value.c_str(), nullptr, 10);
  }
}

// The configuration directory, opened for reading, or -1 with problem and
// result set (Missing when there is none).  Whoever can write the directory
// can put a file of their own in the session file's place, or take ours
// away, so it is held to the rules of a plug-in directory: the user's own,
// and no one else's to write.  A symbolic link to such a directory is fine:
// the checks look at the directory opened.
int openConfigDirectory(const std::string &directory, std::string &problem, SessionFile &result) {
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
    result = SessionFile::Unsafe;
    problem = "refusing the configuration directory " + directory + " (" +
              filetrust::modeAndOwner(info) + "): " + reason;
    close(fd);
    return -1;
  }
  return fd;
}

} // namespace

std::string sessionFilePath() { return configDirectory() + "/session"; }

std::string normalizedHubUrl(std::string_view url) {
  while (!url.empty() && url.back() == '/')
    url.remove_suffix(1);
  return std::string(url);
}

SessionFile readSession(Session &session, std::string &problem) {
  const std::string directory = configDirectory();
  const std::string path = sessionFilePath();
  SessionFile refused = SessionFile::Ok;
  const int directoryFd = openConfigDirectory(directory, problem, refused);
  if (directoryFd < 0)
    return refused;
  // Opened through the directory just checked, so that the file read is
  // the one in that directory.
  const int fd = openat(directoryFd, "session", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  close(directoryFd);
  if (fd < 0) {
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
  session = Session{};
  parseSessionText(text, session);
  if (session.hubUrl.empty() || session.token.empty()) {
    problem = "the session file " + path + " holds no session";
    return SessionFile::Unreadable;
  }
  return SessionFile::Ok;
}

bool writeSession(const Session &session, std::string &problem) {
  if (hasNewline(session.hubUrl) || hasNewline(session.user) || hasNewline(session.token)) {
    problem = "the session holds a line break";
    return false;
  }
  const std::string directory = configDirectory();
  if (!makeDirectories(directory, problem))
    return false;
  SessionFile refused = SessionFile::Ok;
  const int directoryFd = openConfigDirectory(directory, problem, refused);
  if (directoryFd < 0)
    return false;
  close(directoryFd);
  std::string temporary = directory + "/session.XXXXXX";
  // mkstemp creates the file with mode 0600 whatever the umask.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    problem = errorText("cannot create a file in " + directory, errno);
    return false;
  }
  const std::string text = "hub=" + normalizedHubUrl(session.hubUrl) + "\nuser=" + session.user +
                           "\ntoken=" + session.token +
                           "\nexpires=" + std::to_string(session.expires) + "\n";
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
  ok = ok && fsync(fd) == 0;
  const int error = errno;
  ok = close(fd) == 0 && ok;
  const std::string path = sessionFilePath();
  if (ok && rename(temporary.c_str(), path.c_str()) == 0)
    return true;
  problem = errorText("cannot write the session file " + path, ok ? errno : error);
  unlink(temporary.c_str());
  return false;
}

bool removeSession(std::string &problem) {
  const std::string path = sessionFilePath();
  if (unlink(path.c_str()) == 0 || errno == ENOENT)
    return true;
  problem = errorText("cannot remove the session file " + path, errno);
  return false;
}

} // namespace moncli
