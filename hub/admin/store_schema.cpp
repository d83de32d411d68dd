/*
 * The store's tables.  NODE is the key of the node status table; the
 * indexes serve the clients' lookups by node, host address, reporting agent
 * and product, and the deployment lookup by its four keys.
 */
#include "store_schema.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store_layout.h"

namespace monhub {

namespace {

const char kSchema[] = R"sql(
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

Connection openReadWrite(const std::string &path) {
  // Longer than any query may run, so that a writer outwaits the readers.
  Connection db = openStoreFile(path, SQLITE_OPEN_READWRITE, 60'000);
  execSql(db.get(), "PRAGMA foreign_keys = ON");
  return db;
}

} // namespace

void initStore(const std::string &path) {
  // Made here, not by SQLite, so that it is never readable by others (it
  // holds password hashes); O_EXCL keeps an existing file untouched.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
      throw StoreError(path + " already exists; give a new path or remove it first");
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0)
    throw StoreError("cannot create " + path + ": " + std::strerror(errno));
  ::close(fd);
  try {
    Connection db = openReadWrite(path);
    execSql(db.get(), "BEGIN");
    execSql(db.get(), kSchema);
    execSql(db.get(), ("PRAGMA application_id = " + std::to_string(kStoreApplicationId)).c_str());
    execSql(db.get(), ("PRAGMA user_version = " + std::to_string(kStoreLayoutVersion)).c_str());
    execSql(db.get(), "COMMIT");
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

Connection openStoreForWriting(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    throw StoreError("hub store not found: " + path);
  Connection db = openReadWrite(path);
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
