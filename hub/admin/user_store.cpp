/*
 * Users in the store's users table.
 */
#include "user_store.h"

#include <ctime>

namespace monhub {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string columnBytes(sqlite3_stmt *stmt, int column) {
  const void *data = sqlite3_column_blob(stmt, column);
  int size = sqlite3_column_bytes(stmt, column);
  return data != nullptr
             ? std::string(static_cast<const char *>(data), static_cast<std::size_t>(size))
             : std::string();
}

void bindText(sqlite3_stmt *stmt, int index, const std::string &text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void bindBytes(sqlite3_stmt *stmt, int index, const std::string &bytes) {
  sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// The hash an unknown user is checked against: made once, of nothing.
const PasswordHash &decoyHash(int iterations) {
  static const PasswordHash decoy = hashPassword("", iterations);
  return decoy;
}

} // namespace

bool isValidUserName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !isAsciiAlnum(name[0]))
    return false;
  for (char c : name)
    if (!(isAsciiAlnum(c) || c == '.' || c == '_' || c == '-' || c == '@'))
      return false;
  return true;
}

void checkUserName(const std::string &name) {
  if (!isValidUserName(name))
    throw UserError("\"" + name +
                    "\" is not a valid user name (1 to 64 letters, digits, '.', "
                    "'_', '-' or '@', beginning with a letter or digit)");
}

void UserStore::add(const std::string &name, std::string_view password) {
  checkUserName(name);
  if (password.empty())
    throw UserError("the password is empty");
  PasswordHash hash = hashPassword(password, iterations_);
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  Statement insert = prepare(
      db, "INSERT INTO users(name, salt, hash, iterations, created) VALUES (?1, ?2, ?3, ?4, ?5)");
  bindText(insert.get(), 1, name);
  bindBytes(insert.get(), 2, hash.salt);
  bindBytes(insert.get(), 3, hash.hash);
  sqlite3_bind_int(insert.get(), 4, hash.iterations);
  sqlite3_bind_int64(insert.get(), 5, static_cast<sqlite3_int64>(std::time(nullptr)));
  int rc = sqlite3_step(insert.get());
  if (rc == SQLITE_CONSTRAINT || (rc & 0xFF) == SQLITE_CONSTRAINT)
    throw UserError("user " + name + " already exists");
  checkSqlite(db, rc, "cannot add user " + name);
}

void UserStore::setPassword(const std::string &name, std::string_view password) {
  if (password.empty())
    throw UserError("the password is empty");
  PasswordHash hash = hashPassword(password, iterations_);
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  execSql(db, "BEGIN IMMEDIATE");
  try {
    Statement update =
        prepare(db, "UPDATE users SET salt = ?2, hash = ?3, iterations = ?4 WHERE name = ?1");
    bindText(update.get(), 1, name);
    bindBytes(update.get(), 2, hash.salt);
    bindBytes(update.get(), 3, hash.hash);
    sqlite3_bind_int(update.get(), 4, hash.iterations);
    checkSqlite(db, sqlite3_step(update.get()), "cannot change the password of " + name);
    if (sqlite3_changes(db) == 0)
      throw UserError("no user " + name);
    Statement end = prepare(db, "DELETE FROM sessions WHERE user = ?1");
    bindText(end.get(), 1, name);
    checkSqlite(db, sqlite3_step(end.get()), "cannot end the sessions of " + name);
    execSql(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void UserStore::remove(const std::string &name) {
  std::lock_guard<std::mutex> lock(store_.mutex);
  sqlite3 *db = store_.db.get();
  // The user's sessions go with it (ON DELETE CASCADE).
  Statement erase = prepare(db, "DELETE FROM users WHERE name = ?1");
  bindText(erase.get(), 1, name);
  checkSqlite(db, sqlite3_step(erase.get()), "cannot remove user " + name);
  if (sqlite3_changes(db) == 0)
    throw UserError("no user " + name);
}

std::vector<std::string> UserStore::names() {
  std::lock_guard<std::mutex> lock(store_.mutex);
  Statement select = prepare(store_.db.get(), "SELECT name FROM users ORDER BY name");
  std::vector<std::string> result;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
    result.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0)));
  checkSqlite(store_.db.get(), rc, "cannot list the users");
  return result;
}

bool UserStore::checkPassword(const std::string &name, std::string_view password) {
  PasswordHash stored;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(store_.mutex);
    Statement select =
        prepare(store_.db.get(), "SELECT salt, hash, iterations FROM users WHERE name = ?1");
    bindText(select.get(), 1, name);
    int rc = sqlite3_step(select.get());
    checkSqlite(store_.db.get(), rc, "cannot read the users");
    if (rc == SQLITE_ROW) {
      known = true;
      stored.salt = columnBytes(select.get(), 0);
      stored.hash = columnBytes(select.get(), 1);
      stored.iterations = sqlite3_column_int(select.get(), 2);
    }
  }
  // The slow part runs outside the lock, so that logins do not queue.
  if (!known) {
    verifyPassword(password, decoyHash(iterations_));
    return false;
  }
  return verifyPassword(password, stored);
}

} // namespace monhub
