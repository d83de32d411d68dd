/*
 * monhub restore: the backup checked whole, then copied over the store.
 */
#include "store_restore.h"

#include <unistd.h>

#include "credential_store.h"
#include "owner_only_file.h"
#include "same_file.h"
#include "sqlite_handles.h"
#include "store_layout.h"

namespace monhub {

namespace {

Connection openBackupFile(const std::string &path, const LockWait &wait) {
  return openForCopy(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, wait);
}

// Opens the file a restore writes over, made owner-only when it is new;
// isKind throws unless a file that held something is of the right kind.
// The restore waits for the readers of a served store as long as a copy
// waits for any lock (LockWait), longer than any query may run.
Connection openTarget(const std::string &path, void (*isKind)(sqlite3 *, const std::string &),
                      const LockWait &wait) {
  const ClaimedFile claimed = claimOwnerOnlyFile(path);
  try {
    Connection db = openForCopy(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, wait);
    if (claimed == ClaimedFile::kFilled)
      isKind(db.get(), path);
    return db;
  } catch (...) {
    if (claimed == ClaimedFile::kCreated)
      ::unlink(path.c_str());
    throw;
  }
}

void isAnyStoreLayout(sqlite3 *db, const std::string &path) {
  // A store of the older layout is replaced as well as a current one.
  storeLayoutVersion(db, path);
}

} // namespace

StoreContents restoreStore(const std::string &backupPath, const std::string &storePath,
                           const std::function<bool()> &stop) {
  const std::string backupCredentials = credentialsPathOf(backupPath);
  const std::string storeCredentials = credentialsPathOf(storePath);
  if (isSameFile(backupPath, storePath) || isSameFile(backupCredentials, storeCredentials))
    throw StoreError("the backup " + backupPath + " is the store " + storePath + " itself");

  const LockWait wait{stop};
  Connection backup = openBackupFile(backupPath, wait);
  checkIsStore(backup.get(), backupPath);
  requireIntact(backup.get(), backupPath);
  if (::access(backupCredentials.c_str(), F_OK) != 0)
    throw StoreError("the backup " + backupPath + " has no credentials file " + backupCredentials +
                     "; a backup is both files");
  Connection credentials = openBackupFile(backupCredentials, wait);
  checkIsCredentials(credentials.get(), backupCredentials);
  requireIntact(credentials.get(), backupCredentials);
  const StoreContents contents = countContents(backup.get(), credentials.get());

  {
    Connection store = openTarget(storePath, isAnyStoreLayout, wait);
    copyOnline(backup.get(), store.get(), backupPath + " into " + storePath, stop);
  }
  // Once the store is restored, the restore is finished rather than
  // stopped: the credentials file is small, and a store restored without
  // its users would be half a restore.
  const LockWait finishing{};
  try {
    Connection users = openTarget(storeCredentials, checkIsCredentials, finishing);
    copyOnline(credentials.get(), users.get(), backupCredentials + " into " + storeCredentials);
  } catch (const StoreError &e) {
    throw StoreError(std::string(e.what()) + " (the nodes and deployment results of " + storePath +
                         " are restored, its users not yet: run the restore again)",
                     e.code());
  }
  return contents;
}

} // namespace monhub
