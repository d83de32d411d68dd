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
  fd_ = ::open(location_.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    reportProblem("cannot open trace file \"" + location_.path + "\": " + strerror(errno) +
                  "; trace records are dropped");
    return false;
  }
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
