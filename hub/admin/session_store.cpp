/*
 * Sessions in the store's sessions table, found by the hash of their token.
 */
#include "session_store.h"

#include <ctime>

#include "password_hash.h"
#include "store_layout.h"
#include "store_schema.h"

namespace monhub {

namespace {

constexpr std::size_t kTokenBytes = 32;
// Read-only connections kept open for the checks; more are opened when more
// checks run at once, and closed when they come back.
constexpr std::size_t kIdleReaders = 16;
// A check waits this long for a writer (a login, an import) to commit.
constexpr int kReaderBusyWaitMs = 5000;

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 0xF]);
  }
  return hex;
}

void bindBytes(sqlite3_stmt *stmt, int index, const std::string &bytes) {
  sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

constexpr const char *kLookup = "SELECT user FROM sessions WHERE token_hash = ?1 AND expires > ?2";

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
  rc = sqlite3_step(select);
  if (rc != SQLITE_ROW)
    return std::nullopt;
  return std::string(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
}

} // namespace

struct SessionStore::Reader {
  Connection db;
  Statement lookup;
};

SessionStore::SessionStore(LockedConnection &store, std::int64_t lifetimeSeconds, Clock clock)
    : store_(store), path_(sqlite3_db_filename(store.db.get(), "main")), lifetime_(lifetimeSeconds),
      clock_(std::move(clock)) {
  if (path_.empty())
    throw StoreError("sessions need a store in a file, not in memory");
}

SessionStore::~SessionStore() = default;

std::unique_ptr<SessionStore::Reader> SessionStore::acquireReader() {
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

void SessionStore::releaseReader(std::unique_ptr<Reader> reader) {
  std::lock_guard<std::mutex> lock(readersMutex_);
  if (idleReaders_.size() < kIdleReaders)
    idleReaders_.push_back(std::move(reader));
}

std::int64_t SessionStore::systemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

NewSession SessionStore::open(const std::string &user) {
  NewSession session;
  session.token = hexOf(randomBytes(kTokenBytes));
  const std::int64_t now = clock_();
  session.expires = now + lifetime_;
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  execSql(db, "BEGIN IMMEDIATE");
  try {
    Statement purge = prepare(db, "DELETE FROM sessions WHERE expires <= ?1");
    sqlite3_bind_int64(purge.get(), 1, now);
    checkSqlite(db, sqlite3_step(purge.get()), "cannot purge expired sessions");
    Statement insert = prepare(
        db, "INSERT INTO sessions(token_hash, user, created, expires) VALUES (?1, ?2, ?3, ?4)");
    std::string tokenHash = sha256(session.token);
    bindBytes(insert.get(), 1, tokenHash);
    sqlite3_bind_text(insert.get(), 2, user.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert.get(), 3, now);
    sqlite3_bind_int64(insert.get(), 4, session.expires);
    checkSqlite(db, sqlite3_step(insert.get()), "cannot open a session");
    execSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return session;
}

std::optional<std::string> SessionStore::userOf(const std::string &token) {
  if (token.empty())
    return std::nullopt;
  const std::string tokenHash = sha256(token);
  for (bool retried = false;; retried = true) {
    try {
      std::unique_ptr<Reader> reader = acquireReader();
      int rc = SQLITE_OK;
      std::optional<std::string> user = lookUp(reader->lookup.get(), tokenHash, clock_(), rc);
      if (rc != SQLITE_READONLY_ROLLBACK) {
        checkSqlite(reader->db.get(), rc, "cannot read the sessions");
        // Only a reader whose check went well is used again.
        releaseReader(std::move(reader));
        return user;
      }
    } catch (const StoreError &e) {
      if (e.code() != SQLITE_READONLY_ROLLBACK)
        throw;
    }
    // A killed writer left its journal behind, which a read-only
    // connection may not roll back.
    if (retried)
      throw StoreError(unfinishedWriteMessage(path_), SQLITE_READONLY_ROLLBACK);
    rollBackUnfinishedWrite(store_);
  }
}

bool SessionStore::end(const std::string &token) {
  if (token.empty())
    return false;
  std::string tokenHash = sha256(token);
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  Statement erase = prepare(db, "DELETE FROM sessions WHERE token_hash = ?1 AND expires > ?2");
  bindBytes(erase.get(), 1, tokenHash);
  sqlite3_bind_int64(erase.get(), 2, clock_());
  checkSqlite(db, sqlite3_step(erase.get()), "cannot end a session");
  return sqlite3_changes(db) > 0;
}

} // namespace monhub
