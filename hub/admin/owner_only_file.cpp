/*
 * Claiming a file for its owner alone.
 */
#include "owner_only_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_trust.h"
#include "sqlite_handles.h"

namespace monhub {

namespace {

// Creates a file for its owner alone or takes over an existing one, and reports which it was.
// Creation comes first and is exclusive; only when the name is taken is the file opened and its
// type and owner checked, before its mode is touched. The descriptor closes on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

ClaimedFile claimOwnerOnlyFile(const std::string &path) {
  // O_NOFOLLOW: a link planted where the file should be would have monhub
  // write its secrets wherever the link points.
  Descriptor file{::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (file.fd >= 0)
    return ClaimedFile::kCreated;
  // Only a name already taken leads on to the second open; any other failure ends here.
  if (errno != EEXIST)
    throw StoreError("cannot create " + path + ": " + std::strerror(errno));
  file.fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) {
    if (errno == ELOOP)
      throw StoreError(path + " is a symbolic link; monhub keeps its store in a file of its own");
    throw StoreError("cannot open " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0)
    throw StoreError("cannot examine " + path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    throw StoreError(path + " is not a regular file");
  if (info.st_uid != ::geteuid())
    throw StoreError(path + " belongs to another user (uid " + std::to_string(info.st_uid) +
                     "); monhub keeps its store only in files of its own user");
  // Only rights of the group or others cause a change, and the owner's stay as they are: 0644
  // becomes 0600.
  if ((info.st_mode & 077) != 0 && ::fchmod(file.fd, info.st_mode & 0700) != 0)
    throw StoreError("cannot make " + path + " private (" + filetrust::modeAndOwner(info) +
                     "): " + std::strerror(errno));
  return info.st_size == 0 ? ClaimedFile::kEmpty : ClaimedFile::kFilled;
}

} // namespace monhub
