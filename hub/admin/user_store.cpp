/*
 * The rules of users: valid names, non-empty passwords, slow hashes, and
 * the same work for an unknown user as for a wrong password.
 */
#include "user_store.h"

#include <ctime>

#include "sqlite_credentials.h"

namespace monhub {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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

UserStore::UserStore(LockedConnection &store, int iterations)
    : owned_(std::make_unique<SqliteCredentials>(store)), backend_(*owned_),
      iterations_(iterations) {}

UserStore::~UserStore() = default;

void UserStore::add(const std::string &name, std::string_view password) {
  if (!isValidUserName(name))
    throw UserError("\"" + name +
                    "\" is not a valid user name (1 to 64 letters, digits, '.', "
                    "'_', '-' or '@', beginning with a letter or digit)");
  if (password.empty())
    throw UserError("the password is empty");
  PasswordHash hash = hashPassword(password, iterations_);
  if (!backend_.addUser(name, hash, static_cast<std::int64_t>(std::time(nullptr))))
    throw UserError("user " + name + " already exists");
}

void UserStore::setPassword(const std::string &name, std::string_view password) {
  if (password.empty())
    throw UserError("the password is empty");
  PasswordHash hash = hashPassword(password, iterations_);
  if (!backend_.setPassword(name, hash))
    throw UserError("no user " + name);
}

void UserStore::remove(const std::string &name) {
  if (!backend_.removeUser(name))
    throw UserError("no user " + name);
}

std::vector<std::string> UserStore::names() { return backend_.userNames(); }

bool UserStore::checkPassword(const std::string &name, std::string_view password) {
  std::optional<PasswordHash> stored = backend_.passwordOf(name);
  // The slow part runs outside any lock of the backend, so that logins do
  // not queue.
  if (!stored) {
    verifyPassword(password, decoyHash(iterations_));
    return false;
  }
  return verifyPassword(password, *stored);
}

} // namespace monhub
