/*
 * The credentials file's tables.  Only the SHA-256 of a session token is
 * kept; a user's sessions go with the user (ON DELETE CASCADE).
 */
#include "credential_store.h"

#include "owner_only_file.h"
#include "store_layout.h"
#include "store_schema.h"

namespace monhub {

namespace {

const char kCredentialsSchema[] = R"sql(
CREATE TABLE users(
  name       TEXT NOT NULL PRIMARY KEY,
  salt       BLOB NOT NULL,
  hash       BLOB NOT NULL,
  iterations INTEGER NOT NULL,
  created    INTEGER NOT NULL
);
CREATE TABLE sessions(
  token_hash BLOB NOT NULL PRIMARY KEY,
  user       TEXT NOT NULL REFERENCES users(name) ON DELETE CASCADE,
  created    INTEGER NOT NULL,
  expires    INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user);
)sql";

// Longer than any query may run, as for the store's own writer.
constexpr int kWriterBusyWaitMs = 60'000;

Connection openCredentials(const std::string &path) {
  // SQLite opens the file by its name once more; NOFOLLOW keeps a link
  // swapped in meanwhile from being taken.
  Connection db =
      openStoreFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, kWriterBusyWaitMs);
  execSql(db.get(), "PRAGMA foreign_keys = ON");
  return db;
}

constexpr HubFileKind kCredentialsFile{kCredentialsApplicationId, kCredentialsLayoutVersion,
                                       "hub credentials file", nullptr};

} // namespace

void checkIsCredentials(sqlite3 *db, const std::string &path) {
  requireLayoutVersion(layoutVersionOf(db, path, kCredentialsFile), path, kCredentialsFile);
}

void prepareCredentialsFile(const std::string &path) {
  if (claimOwnerOnlyFile(path) == ClaimedFile::kFilled) {
    checkIsCredentials(openCredentials(path).get(), path);
    return;
  }
  Connection db = openCredentials(path);
  execSql(db.get(), "BEGIN IMMEDIATE");
  try {
    // Another monhub may have made the tables since the file was claimed.
    if (pragmaInt(db.get(), "PRAGMA application_id") != 0) {
      execSql(db.get(), "COMMIT");
      checkIsCredentials(db.get(), path);
      return;
    }
    execSql(db.get(), kCredentialsSchema);
    execSql(db.get(),
            ("PRAGMA application_id = " + std::to_string(kCredentialsApplicationId)).c_str());
    execSql(db.get(),
            ("PRAGMA user_version = " + std::to_string(kCredentialsLayoutVersion)).c_str());
    execSql(db.get(), "COMMIT");
  } catch (...) {
    sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Connection openCredentialsForWriting(const std::string &storePath) {
  openStoreForWriting(storePath);
  const std::string path = credentialsPathOf(storePath);
  prepareCredentialsFile(path);
  Connection db = openCredentials(path);
  checkIsCredentials(db.get(), path);
  return db;
}

} // namespace monhub
