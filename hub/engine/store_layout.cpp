/*
 * Opening and recognising a hub store.
 */
#include "store_layout.h"

#include <mutex>

#include <sys/stat.h>

namespace monhub {

namespace {

void attachReadOnly(sqlite3 *db, const std::string &path, const char *schema) {
  // The attached file inherits the connection's read-only open flags.
  Statement stmt = prepare(db, (std::string("ATTACH DATABASE ?1 AS ") + schema).c_str());
  sqlite3_bind_text(stmt.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
  checkSqlite(db, sqlite3_step(stmt.get()), std::string("cannot attach the store as ") + schema);
}

} // namespace

// NODE is the key of the node status table; the indexes serve the clients'
// lookups by node, host address, reporting agent and product, and the
// deployment lookup by its four keys.
const char kStoreTablesSql[] = R"sql(
CREATE TABLE INODESTS(
  NODE     TEXT NOT NULL PRIMARY KEY,
  PRODUCT  TEXT NOT NULL,
  HOSTADDR TEXT NOT NULL DEFAULT '',
  Q7ONLINE TEXT NOT NULL DEFAULT 'N',
  VERSION  TEXT NOT NULL DEFAULT '',
  RESERVED TEXT NOT NULL DEFAULT '',
  THRUNODE TEXT NOT NULL DEFAULT ''
);
CREATE INDEX INODESTS_PRODUCT ON INODESTS(PRODUCT);
CREATE INDEX INODESTS_HOSTADDR ON INODESTS(HOSTADDR);
CREATE INDEX INODESTS_THRUNODE ON INODESTS(THRUNODE);
CREATE TABLE WPTDPLY(
  GTRANSID   TEXT NOT NULL,
  RETVAL     INTEGER NOT NULL,
  RETMSGID   TEXT NOT NULL DEFAULT '',
  RETMSGPARM TEXT NOT NULL DEFAULT '',
  TARGETMSN  TEXT NOT NULL,
  NODEID     TEXT NOT NULL,
  PRODUCT    TEXT NOT NULL,
  COMMAND    INTEGER NOT NULL
);
CREATE INDEX WPTDPLY_TARGET ON WPTDPLY(TARGETMSN, NODEID, PRODUCT, COMMAND);
)sql";

void configureSqlite() {
  // SQLite's memory statistics take one process-wide mutex on every
  // allocation, which serialises the query threads of a busy hub (eight
  // threads ran a one-row query at a tenth of the rate they reach without
  // it).  The hub reads none of those statistics.  This must come before
  // SQLite initialises, so before the first connection; should SQLite be
  // initialised already, the call is refused and nothing changes.
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

Connection openStoreFile(const std::string &path, int flags, int busyTimeoutMs, const char *vfs) {
  configureSqlite();
  sqlite3 *raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, vfs);
  Connection db(raw);
  if (rc != SQLITE_OK)
    throw StoreError("cannot open hub store " + path + ": " +
                         (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)),
                     rc);
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), busyTimeoutMs);
  return db;
}

std::string unfinishedWriteMessage(const std::string &path, const HubFileKind &kind) {
  return std::string(kind.name) + " " + path +
         " holds an unfinished write; run any monhub command that writes to it (for example "
         "the import again) to recover it";
}

int layoutVersionOf(sqlite3 *db, const std::string &path, const HubFileKind &kind) {
  const std::string notOne = std::string("not a ") + kind.name + ": " + path;
  int applicationId = 0;
  try {
    applicationId = pragmaInt(db, "PRAGMA application_id");
  } catch (const StoreError &e) {
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
      throw StoreError(unfinishedWriteMessage(path, kind), SQLITE_READONLY_ROLLBACK);
    if (sqlite3_errcode(db) == SQLITE_BUSY)
      throw StoreError(std::string(kind.name) + " " + path +
                           " is busy: another monhub writes to it (an import, a login); try again",
                       SQLITE_BUSY);
    throw StoreError(notOne + " (" + e.what() + ")");
  }
  if (applicationId != kind.applicationId)
    throw StoreError(kind.createdBy == nullptr
                         ? notOne
                         : notOne + " (create one with: " + kind.createdBy + " " + path + ")");
  return pragmaInt(db, "PRAGMA user_version");
}

void requireLayoutVersion(int version, const std::string &path, const HubFileKind &kind) {
  if (version != kind.layoutVersion)
    throw StoreError(std::string(kind.name) + " " + path + " has layout version " +
                     std::to_string(version) + ", this monhub reads version " +
                     std::to_string(kind.layoutVersion));
}

void checkIsStore(sqlite3 *db, const std::string &path) {
  const int version = storeLayoutVersion(db, path);
  if (version == kStoreLayoutWithCredentials)
    throw StoreError("hub store " + path +
                     " has the layout of an older monhub, which kept users and sessions in it; "
                     "convert it with: monhub upgrade " +
                     path);
  requireLayoutVersion(version, path, kStoreFile);
}

std::string credentialsPathOf(const std::string &storePath) { return storePath + ".credentials"; }

Connection openQueryConnection(const std::string &path, const char *vfs) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw StoreError("hub store not found: " + path);
  if (!S_ISREG(info.st_mode))
    throw StoreError("not a hub store: " + path + " (not a regular file)");

  // A writer (an import, a login) holds its lock only briefly.
  Connection db = openStoreFile(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 5000, vfs);
  checkIsStore(db.get(), path);
  // Pages are read with read calls into SQLite's own small cache, not
  // through a mapping of the file: a mapping makes every page a listing
  // touches part of moncli's resident size (listing a million nodes peaked
  // at 361 MiB mapped against 171 MiB read) for about 5 % of its time.
  attachReadOnly(db.get(), path, kNodeSchema);
  attachReadOnly(db.get(), path, kDeploySchema);
  execSql(db.get(), "PRAGMA query_only = ON");
  return db;
}

} // namespace monhub
