/*
 * Users and sessions in the tables of the credentials file.  The user's
 * sessions go with the user (ON DELETE CASCADE).
 */
#include "sqlite_credentials.h"

#include "store_layout.h"
#include "store_schema.h"

namespace monhub {

namespace {

// Read-only connections kept open for the checks; more are opened when more
// checks run at once, and closed when they come back.
constexpr std::size_t kIdleReaders = 16;
// A check waits this long for a writer (a login, an import) to commit.
constexpr int kReaderBusyWaitMs = 5000;

// The comparison is strict: a session that expires at 1000 is valid at 999 and no longer at 1000.
// The purge in openSession uses the exact opposite, so it deletes no session this would still
// find.
constexpr const char *kLookup = "SELECT user FROM sessions WHERE token_hash = ?1 AND expires > ?2";

// The pointer is null for NULL and for a blob of no bytes, and both become an empty string. The
// size is asked for after the blob, the order SQLite documents as safe from a conversion in
// between.
std::string columnBytes(sqlite3_stmt *stmt, int column) {
  const void *data = sqlite3_column_blob(stmt, column);
  int size = sqlite3_column_bytes(stmt, column);
  return data != nullptr
             ? std::string(static_cast<const char *>(data), static_cast<std::size_t>(size))
             : std::string();
}

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy: text must live, unchanged, until
// the statement has run or is bound anew, so never pass a temporary.
void bindText(sqlite3_stmt *stmt, int index, const std::string &text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Binds as a BLOB, under the same lifetime rule as bindText. SQLite never finds a BLOB equal to a
// TEXT value, so token hashes have to be both stored and looked up through this.
void bindBytes(sqlite3_stmt *stmt, int index, const std::string &bytes) {
  sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// The user of the session whose token hashes to tokenHash and is valid at
// now, by the prepared kLookup; SQLite's result code in rc.
std::optional<std::string> lookUp(sqlite3_stmt *select, const std::string &tokenHash,
                                  std::int64_t now, int &rc) {
  // Reset on every way out: a statement left on its row would hold the
  // store's read lock, and its binding points into tokenHash.
  struct ResetOnExit {
    sqlite3_stmt *stmt;
    ~ResetOnExit() {
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  } reset{select};
  bindBytes(select, 1, tokenHash);
  sqlite3_bind_int64(select, 2, now);
  // SQLITE_DONE means that no valid session matched; any other code but SQLITE_ROW is a failure.
  // Both return nothing, and the caller tells them apart by rc.
  rc = sqlite3_step(select);
  if (rc != SQLITE_ROW)
    return std::nullopt;
  // The text belongs to the statement, so it is copied into the result before ResetOnExit
  // invalidates it.
  return std::string(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
}

} // namespace

// Members are destroyed in reverse order, so lookup goes before the connection it was prepared on;
// keep db first.
struct SqliteCredentials::Reader {
  Connection db;
  Statement lookup;
};

// The readers open the store again by its path, which a database in memory does not have: SQLite
// reports an empty name for it.
SqliteCredentials::SqliteCredentials(LockedConnection &store)
    : store_(store), path_(sqlite3_db_filename(store.db.get(), "main")) {
  if (path_.empty())
    throw StoreError("sessions need a store in a file, not in memory");
}

SqliteCredentials::~SqliteCredentials() = default;

bool SqliteCredentials::addUser(const std::string &name, const PasswordHash &hash,
                                std::int64_t created) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  Statement insert = prepare(
      db, "INSERT INTO users(name, salt, hash, iterations, created) VALUES (?1, ?2, ?3, ?4, ?5)");
  bindText(insert.get(), 1, name);
  bindBytes(insert.get(), 2, hash.salt);
  bindBytes(insert.get(), 3, hash.hash);
  sqlite3_bind_int(insert.get(), 4, hash.iterations);
  sqlite3_bind_int64(insert.get(), 5, static_cast<sqlite3_int64>(created));
  int rc = sqlite3_step(insert.get());
  // An extended code carries its primary code in the low byte: 1555 (primary key) & 0xFF is 19,
  // SQLITE_CONSTRAINT. A name already taken thus returns false rather than throwing.
  if (rc == SQLITE_CONSTRAINT || (rc & 0xFF) == SQLITE_CONSTRAINT)
    return false;
  checkSqlite(db, rc, "cannot add user " + name);
  return true;
}

bool SqliteCredentials::setPassword(const std::string &name, const PasswordHash &hash) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  // Takes the write lock at the start, so that the new password and the end of the old sessions
  // are committed together or not at all.
  execSql(db, "BEGIN IMMEDIATE");
  try {
    Statement update =
        prepare(db, "UPDATE users SET salt = ?2, hash = ?3, iterations = ?4 WHERE name = ?1");
    bindText(update.get(), 1, name);
    bindBytes(update.get(), 2, hash.salt);
    bindBytes(update.get(), 3, hash.hash);
    sqlite3_bind_int(update.get(), 4, hash.iterations);
    checkSqlite(db, sqlite3_step(update.get()), "cannot change the password of " + name);
    // No row matched, so there is no such user. The count is that of the latest statement on this
    // connection, which is why store_.mutex stays held from the update to here.
    if (sqlite3_changes(db) == 0) {
      execSql(db, "ROLLBACK");
      return false;
    }
    Statement end = prepare(db, "DELETE FROM sessions WHERE user = ?1");
    bindText(end.get(), 1, name);
    checkSqlite(db, sqlite3_step(end.get()), "cannot end the sessions of " + name);
    execSql(db, "COMMIT");
  } catch (...) {
    // The result is ignored on purpose: the transaction may already be over, and a failed rollback
    // must not replace the error being rethrown.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return true;
}

bool SqliteCredentials::removeUser(const std::string &name) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  // The user's sessions go with it (ON DELETE CASCADE).
  Statement erase = prepare(db, "DELETE FROM users WHERE name = ?1");
  bindText(erase.get(), 1, name);
  checkSqlite(db, sqlite3_step(erase.get()), "cannot remove user " + name);
  // SQLite leaves rows deleted by a cascade out of this count, so it is 1 for a user removed and 0
  // for an unknown name.
  return sqlite3_changes(db) > 0;
}

std::vector<std::string> SqliteCredentials::userNames() {
  std::lock_guard<std::mutex> lock(store_.mutex);
  Statement select = prepare(store_.db.get(), "SELECT name FROM users ORDER BY name");
  std::vector<std::string> result;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
    result.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0)));
  // The loop ends on an error as well as on SQLITE_DONE; this check keeps a list cut short from
  // being returned as complete.
  checkSqlite(store_.db.get(), rc, "cannot list the users");
  return result;
}

std::optional<PasswordHash> SqliteCredentials::passwordOf(const std::string &name) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  Statement select =
      prepare(store_.db.get(), "SELECT salt, hash, iterations FROM users WHERE name = ?1");
  bindText(select.get(), 1, name);
  int rc = sqlite3_step(select.get());
  checkSqlite(store_.db.get(), rc, "cannot read the users");
  if (rc != SQLITE_ROW)
    return std::nullopt;
  PasswordHash stored;
  stored.salt = columnBytes(select.get(), 0);
  stored.hash = columnBytes(select.get(), 1);
  stored.iterations = sqlite3_column_int(select.get(), 2);
  return stored;
}

// Hands over a reader that belongs to the caller alone until releaseReader, which is what lets its
// connection be opened with SQLITE_OPEN_NOMUTEX. readersMutex_ covers only the list, so opening a
// new file connection holds up no other check.
std::unique_ptr<SqliteCredentials::Reader> SqliteCredentials::acquireReader() {
  {
    std::lock_guard<std::mutex> lock(readersMutex_);
    if (!idleReaders_.empty()) {
      std::unique_ptr<Reader> reader = std::move(idleReaders_.back());
      idleReaders_.pop_back();
      return reader;
    }
  }
  auto reader = std::make_unique<Reader>();
  reader->db = openStoreFile(path_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, kReaderBusyWaitMs);
  // Prepared once per connection: preparing took as long as running a
  // client's one-row query.
  sqlite3_stmt *raw = nullptr;
  checkSqlite(
      reader->db.get(),
      sqlite3_prepare_v3(reader->db.get(), kLookup, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr),
      "cannot prepare a statement");
  reader->lookup.reset(raw);
  return reader;
}

void SqliteCredentials::releaseReader(std::unique_ptr<Reader> reader) {
  std::lock_guard<std::mutex> lock(readersMutex_);
  // With 16 readers idle already, this one is not stored and is closed when the parameter is
  // destroyed.
  if (idleReaders_.size() < kIdleReaders)
    idleReaders_.push_back(std::move(reader));
}

void SqliteCredentials::openSession(const std::string &tokenHash, const std::string &user,
                                    std::int64_t created, std::int64_t expires) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  execSql(db, "BEGIN IMMEDIATE");
  try {
    // Purges by the new session's creation time, in the same transaction as the insert: if the
    // insert fails, the expired rows come back too.
    Statement purge = prepare(db, "DELETE FROM sessions WHERE expires <= ?1");
    sqlite3_bind_int64(purge.get(), 1, created);
    checkSqlite(db, sqlite3_step(purge.get()), "cannot purge expired sessions");
    Statement insert = prepare(
        db, "INSERT INTO sessions(token_hash, user, created, expires) VALUES (?1, ?2, ?3, ?4)");
    bindBytes(insert.get(), 1, tokenHash);
    bindText(insert.get(), 2, user);
    sqlite3_bind_int64(insert.get(), 3, created);
    sqlite3_bind_int64(insert.get(), 4, expires);
    checkSqlite(db, sqlite3_step(insert.get()), "cannot open a session");
    execSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Works on a reader of its own and leaves store_.mutex alone, so checks run beside each other and
// beside this process's writers. The loop makes at most two rounds: the second follows a rollback
// of an unfinished write.
std::optional<std::string> SqliteCredentials::sessionUser(const std::string &tokenHash,
                                                          std::int64_t now) {
  for (bool retried = false;; retried = true) {
    try {
      std::unique_ptr<Reader> reader = acquireReader();
      int rc = SQLITE_OK;
      std::optional<std::string> user = lookUp(reader->lookup.get(), tokenHash, now, rc);
      if (rc != SQLITE_READONLY_ROLLBACK) {
        checkSqlite(reader->db.get(), rc, "cannot read the sessions");
        // Only a reader whose check went well is used again.
        releaseReader(std::move(reader));
        return user;
      }
    } catch (const StoreError &e) {
      // Opening the file or preparing the lookup can meet the leftover journal too, and then the
      // code arrives in an exception instead of rc. Other errors go to the caller.
      if (e.code() != SQLITE_READONLY_ROLLBACK)
        throw;
    }
    // A killed writer left its journal behind, which a read-only
    // connection may not roll back.
    if (retried)
      throw StoreError(unfinishedWriteMessage(path_), SQLITE_READONLY_ROLLBACK);
    // The reader of the failed round was destroyed on leaving the try block, so its connection is
    // closed before the rollback starts.
    rollBackUnfinishedWrite(store_);
  }
}

// A session already expired at now counts as none: the result is false, and its row stays until
// the next openSession purges it.
bool SqliteCredentials::endSession(const std::string &tokenHash, std::int64_t now) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  Statement erase = prepare(db, "DELETE FROM sessions WHERE token_hash = ?1 AND expires > ?2");
  bindBytes(erase.get(), 1, tokenHash);
  sqlite3_bind_int64(erase.get(), 2, now);
  checkSqlite(db, sqlite3_step(erase.get()), "cannot end a session");
  return sqlite3_changes(db) > 0;
}

} // namespace monhub
