/*
 * Sessions in the store's sessions table, found by the hash of their token.
 */
#include "session_store.h"

#include <ctime>

#include "password_hash.h"

namespace monhub {

namespace {

constexpr std::size_t kTokenBytes = 32;

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 0xF]);
  }
  return hex;
}

void bindBytes(sqlite3_stmt *stmt, int index, const std::string &bytes) {
  sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

} // namespace

SessionStore::SessionStore(LockedConnection &store, std::int64_t lifetimeSeconds, Clock clock)
    : store_(store), lifetime_(lifetimeSeconds), clock_(std::move(clock)) {}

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
  std::string tokenHash = sha256(token);
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  // Every query of a client asks this, so the statement is prepared once
  // (preparing it took as long as running a client's one-row query).
  if (!lookup_) {
    sqlite3_stmt *raw = nullptr;
    checkSqlite(
        db,
        sqlite3_prepare_v3(db, "SELECT user FROM sessions WHERE token_hash = ?1 AND expires > ?2",
                           -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr),
        "cannot prepare a statement");
    lookup_.reset(raw);
  }
  sqlite3_stmt *select = lookup_.get();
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
  sqlite3_bind_int64(select, 2, clock_());
  int rc = sqlite3_step(select);
  checkSqlite(db, rc, "cannot read the sessions");
  if (rc != SQLITE_ROW)
    return std::nullopt;
  return std::string(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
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
