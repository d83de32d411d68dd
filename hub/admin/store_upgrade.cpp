/*
 * Layout 1 to layout 2: users and sessions out of the store.
 */
#include "store_upgrade.h"

#include "credential_store.h"
#include "sqlite_handles.h"
#include "store_layout.h"

namespace monhub {

namespace {

// Run in one transaction that spans the store (main) and the credentials
// file (credentials): SQLite commits both or neither.  The credentials
// file may hold what an earlier conversion left uncommitted, which is
// nothing; it is emptied all the same, since the store is what counts.
const char kMoveCredentials[] = R"sql(
DELETE FROM credentials.sessions;
DELETE FROM credentials.users;
INSERT INTO credentials.users(name, salt, hash, iterations, created)
  SELECT name, salt, hash, iterations, created FROM main.users;
INSERT INTO credentials.sessions(token_hash, user, created, expires)
  SELECT token_hash, user, created, expires FROM main.sessions;
DROP TABLE main.sessions;
DROP TABLE main.users;
)sql";

} // namespace

bool upgradeStoreLayout(sqlite3 *db, const std::string &path) {
  if (storeLayoutVersion(db, path) != kStoreLayoutWithCredentials)
    return false;
  const std::string credentials = credentialsPathOf(path);
  prepareCredentialsFile(credentials);
  // Freed pages of the store are zeroed, so the hashes do not linger in
  // the file that query connections read.
  execSql(db, "PRAGMA main.secure_delete = ON");
  {
    Statement attach = prepare(db, "ATTACH DATABASE ?1 AS credentials");
    sqlite3_bind_text(attach.get(), 1, credentials.c_str(), -1, SQLITE_TRANSIENT);
    checkSqlite(db, sqlite3_step(attach.get()), "cannot open the credentials file " + credentials);
  }
  try {
    execSql(db, "BEGIN IMMEDIATE");
    try {
      // Checked again under the lock: another monhub may have converted it.
      if (storeLayoutVersion(db, path) == kStoreLayoutWithCredentials) {
        execSql(db, kMoveCredentials);
        execSql(db, ("PRAGMA main.user_version = " + std::to_string(kStoreLayoutVersion)).c_str());
      }
      execSql(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (...) {
    sqlite3_exec(db, "DETACH DATABASE credentials", nullptr, nullptr, nullptr);
    throw;
  }
  execSql(db, "DETACH DATABASE credentials");
  return true;
}

} // namespace monhub
