/*
 * monhub backup: two online copies, checked, then put in place.
 */
#include "store_backup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "credential_store.h"
#include "same_file.h"
#include "sqlite_handles.h"
#include "store_layout.h"

namespace monhub {

namespace {

// A file made under a name of its own beside where the copy goes, removed
// with its journal unless it was given its final name.
class PartialFile {
public:
  explicit PartialFile(const std::string &finalPath) {
    std::string pattern = finalPath + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp makes the file with mode 0600, under a name no one else
    // can have taken.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
      throw StoreError("cannot create a file beside " + finalPath + ": " + std::strerror(errno));
    ::close(fd);
    path_ = name.data();
  }
  ~PartialFile() {
    if (!placed_) {
      ::unlink(path_.c_str());
      ::unlink((path_ + "-journal").c_str());
    }
  }
  PartialFile(const PartialFile &) = delete;
  PartialFile &operator=(const PartialFile &) = delete;

  const std::string &path() const { return path_; }

  // Gives the file the name finalPath: without replace, only when no file
  // has that name (link fails on an existing one, where a check before a
  // rename could be overtaken).
  void place(const std::string &finalPath, bool replace) {
    if (replace) {
      if (::rename(path_.c_str(), finalPath.c_str()) != 0)
        throw StoreError("cannot replace " + finalPath + ": " + std::strerror(errno));
    } else {
      if (::link(path_.c_str(), finalPath.c_str()) != 0) {
        if (errno == EEXIST)
          throw StoreError(finalPath + " already exists; give a new name, or --force to "
                                       "replace it");
        throw StoreError("cannot create " + finalPath + ": " + std::strerror(errno));
      }
      ::unlink(path_.c_str());
    }
    placed_ = true;
  }

private:
  std::string path_;
  bool placed_ = false;
};

std::size_t countRows(sqlite3 *db, const char *sql) {
  return static_cast<std::size_t>(pragmaInt(db, sql));
}

Connection openCopy(const std::string &path, const LockWait &wait) {
  return openForCopy(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, wait);
}

bool exists(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void syncDirectoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return; // the names are in place; only their durability is left to the system
  ::fsync(fd);
  ::close(fd);
}

} // namespace

StoreContents countContents(sqlite3 *store, sqlite3 *credentials) {
  StoreContents contents;
  contents.nodes = countRows(store, "SELECT count(*) FROM main.INODESTS");
  contents.deployments = countRows(store, "SELECT count(*) FROM main.WPTDPLY");
  contents.users = countRows(credentials, "SELECT count(*) FROM main.users");
  return contents;
}

BackupReport backupStore(const std::string &storePath, const std::string &backupPath, bool replace,
                         const std::function<bool()> &stop) {
  const std::string storeCredentials = credentialsPathOf(storePath);
  const std::string backupCredentials = credentialsPathOf(backupPath);
  for (const std::string *target : {&backupPath, &backupCredentials})
    for (const std::string *source : {&storePath, &storeCredentials})
      if (isSameFile(*target, *source))
        throw StoreError(*target + " is " + *source +
                         " itself; write the backup into a file of its own");
  if (!replace)
    for (const std::string *target : {&backupPath, &backupCredentials})
      if (exists(*target))
        throw StoreError(*target + " already exists; give a new name, or --force to replace it");

  // Read-only: the backup never writes to the store it copies, not even
  // to roll back a killed writer's work, which the hub's next write does.
  const LockWait wait{stop};
  Connection store = openForCopy(storePath, SQLITE_OPEN_READONLY, wait);
  checkIsStore(store.get(), storePath);

  BackupReport report;
  PartialFile storeCopy(backupPath);
  PartialFile credentialsCopy(backupCredentials);
  Connection storeTo = openCopy(storeCopy.path(), wait);
  report.store = copyOnline(store.get(), storeTo.get(), storePath + " into " + backupPath, stop);
  requireIntact(storeTo.get(), backupPath);
  checkIsStore(storeTo.get(), backupPath);

  if (exists(storeCredentials)) {
    Connection credentials =
        openForCopy(storeCredentials, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, wait);
    checkIsCredentials(credentials.get(), storeCredentials);
    Connection to = openCopy(credentialsCopy.path(), wait);
    report.credentials = copyOnline(credentials.get(), to.get(),
                                    storeCredentials + " into " + backupCredentials, stop);
  } else {
    // A store that never had a user: the backup gets an empty file, so
    // that a restore always has both.
    prepareCredentialsFile(credentialsCopy.path());
  }
  Connection credentialsTo = openCopy(credentialsCopy.path(), wait);
  requireIntact(credentialsTo.get(), backupCredentials);
  checkIsCredentials(credentialsTo.get(), backupCredentials);
  // The freed pages are zeroed, so that no session hash stays in the file.
  execSql(credentialsTo.get(), "PRAGMA secure_delete = ON");
  execSql(credentialsTo.get(), "DELETE FROM sessions");
  report.contents = countContents(storeTo.get(), credentialsTo.get());
  storeTo.reset();
  credentialsTo.reset();

  credentialsCopy.place(backupCredentials, replace);
  try {
    storeCopy.place(backupPath, replace);
  } catch (...) {
    // The credentials just placed belong to no backup.
    if (!replace)
      ::unlink(backupCredentials.c_str());
    throw;
  }
  syncDirectoryOf(backupPath);
  return report;
}

} // namespace monhub
