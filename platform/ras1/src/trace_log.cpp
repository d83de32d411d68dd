/*
 * Lazy opening of the trace file and whole-line appends to it.
 */
#include "trace_log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics.h"
#include "file_trust.h"

namespace ras1 {
namespace {

// Makes every missing folder above path, private to the user.
void makeParentFolders(const std::string &path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return; // open() will name the failure
  }
}

// Why the opened trace file is not to be written, as the rest of a message
// (" (mode 0644, owner alice): ..."), or "" when it may be.  A regular file
// gets the session file's rules: the user's own, private to the user.  It
// is refused rather than made private: a file someone else could read or
// write may already have been read, or be held open by them for writing.
// A character device (/dev/null, a terminal) is no file anyone could have
// planted; anything else (a FIFO, a socket, a directory) is refused.
std::string refusalOf(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0)
    return std::string(": ") + strerror(errno);
  if (S_ISCHR(info.st_mode))
    return "";
  if (!S_ISREG(info.st_mode))
    return ": it is not a regular file";
  const std::string reason = filetrust::distrust(info, filetrust::kPrivateFile);
  if (reason.empty())
    return "";
  return " (" + filetrust::modeAndOwner(info) + "): " + reason;
}

} // namespace

TraceLog::~TraceLog() { close(); }

void TraceLog::retarget(LogLocation location) {
  close();
  location_ = std::move(location);
  targeted_ = true;
  openFailed_ = false;
  writeFailureReported_ = false;
}

void TraceLog::reset() {
  close();
  targeted_ = false;
}

void TraceLog::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

bool TraceLog::open() {
  if (location_.path.empty()) {
    reportProblem("no place for the trace file (" + location_.problem +
                  "); trace records are dropped");
    return false;
  }
  if (location_.createParents)
    makeParentFolders(location_.path);
  // O_NOFOLLOW: a symbolic link could send the records into any file the
  // user can write.  The checks below look at the file actually opened.
  // O_NONBLOCK keeps a FIFO without a reader from stopping the command at
  // the open; it is cleared again for the writes.
  fd_ = ::open(location_.path.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0) {
    if (errno == ELOOP)
      reportProblem("refusing trace file \"" + location_.path +
                    "\": it is a symbolic link; trace records are dropped");
    else
      reportProblem("cannot open trace file \"" + location_.path + "\": " + strerror(errno) +
                    "; trace records are dropped");
    return false;
  }
  const std::string refusal = refusalOf(fd_);
  if (!refusal.empty()) {
    close();
    reportProblem("refusing trace file \"" + location_.path + "\"" + refusal +
                  "; trace records are dropped");
    return false;
  }
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0)
    fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

void TraceLog::write(std::string_view line) {
  if (openFailed_)
    return;
  if (fd_ < 0 && !open()) {
    openFailed_ = true;
    return;
  }
  const char *data = line.data();
  size_t left = line.size();
  while (left > 0) {
    // A short write (a full disk, a signal) leaves the rest of the line to
    // a second write rather than losing it.
    const ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (!writeFailureReported_) {
        reportProblem("cannot write trace file \"" + location_.path +
                      "\": " + strerror(written < 0 ? errno : EIO) + "; trace records are lost");
        writeFailureReported_ = true;
      }
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

} // namespace ras1
