/*
 * Creating and opening a store; its tables are those of store_layout.h.
 * Users and sessions are not here but in the credentials file
 * (credential_store.h).
 */
#include "store_schema.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "credential_store.h"
#include "owner_only_file.h"
#include "store_layout.h"
#include "store_upgrade.h"

namespace monhub {

namespace {

Connection openReadWrite(const std::string &path) {
  // Longer than any query may run, so that a writer outwaits the readers.
  Connection db = openStoreFile(path, SQLITE_OPEN_READWRITE, 60'000);
  execSql(db.get(), "PRAGMA foreign_keys = ON");
  return db;
}

} // namespace

void initStore(const std::string &path) {
  // Both files are made here, not by SQLite, so that they are never
  // readable by others; an existing file is taken only when it is empty.
  const std::string credentials = credentialsPathOf(path);
  const ClaimedFile store = claimOwnerOnlyFile(path);
  if (store == ClaimedFile::kFilled)
    throw StoreError(path + " already exists; give a new path or remove it first");
  try {
    const ClaimedFile users = claimOwnerOnlyFile(credentials);
    if (users == ClaimedFile::kFilled)
      throw StoreError(credentials + " already exists (the users of an earlier store); remove it "
                                     "first");
  } catch (...) {
    if (store == ClaimedFile::kCreated)
      ::unlink(path.c_str());
    throw;
  }
  try {
    prepareCredentialsFile(credentials);
    Connection db = openReadWrite(path);
    execSql(db.get(), "BEGIN");
    execSql(db.get(), kStoreTablesSql);
    execSql(db.get(), ("PRAGMA application_id = " + std::to_string(kStoreApplicationId)).c_str());
    execSql(db.get(), ("PRAGMA user_version = " + std::to_string(kStoreLayoutVersion)).c_str());
    execSql(db.get(), "COMMIT");
  } catch (...) {
    ::unlink(path.c_str());
    ::unlink(credentials.c_str());
    throw;
  }
}

Connection openReadWriteStore(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw StoreError("hub store not found: " + path);
  return openReadWrite(path);
}

Connection openStoreForWriting(const std::string &path) {
  Connection db = openReadWriteStore(path);
  upgradeStoreLayout(db.get(), path);
  checkIsStore(db.get(), path);
  return db;
}

void rollBackUnfinishedWrite(LockedConnection &store) {
  // A read-write connection that starts a read and finds a journal no
  // living writer holds plays it back first.
  std::lock_guard<std::mutex> lock(store.mutex);
  execSql(store.db.get(), "SELECT count(*) FROM sqlite_schema");
}

} // namespace monhub
