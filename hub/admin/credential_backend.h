/*
 * Where the users and sessions of a remote hub are kept: the credentials
 * file beside an SQLite store (sqlite_credentials.h) or the credentials
 * schema of a PostgreSQL store (pg_credentials.h).
 *
 * A backend stores and finds; the rules are the callers': UserStore checks
 * names and hashes passwords, SessionStore makes tokens and reads the
 * clock.  Only the SHA-256 of a token reaches a backend.  Every call reads
 * or writes the store itself, with nothing cached, so that what one monhub
 * changes (a logout, a new password, a removed user) holds at the next
 * request on every other monhub of the same store.
 *
 * A backend may be used from several threads at once.  Failures throw
 * StoreError; one whose busy() is true means the store cannot serve now
 * (locked, restarting, unreachable) and a later try may succeed.
 */
#ifndef MONHUB_CREDENTIAL_BACKEND_H
#define MONHUB_CREDENTIAL_BACKEND_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "password_hash.h"

namespace monhub {

class CredentialBackend {
public:
  virtual ~CredentialBackend() = default;

  // False when a user of that name exists.
  virtual bool addUser(const std::string &name, const PasswordHash &hash, std::int64_t created) = 0;
  // Sets the user's hash and ends the user's sessions, in one transaction;
  // false when there is no such user.
  virtual bool setPassword(const std::string &name, const PasswordHash &hash) = 0;
  // Removes the user and the user's sessions; false when there was none.
  virtual bool removeUser(const std::string &name) = 0;
  // In byte order.
  virtual std::vector<std::string> userNames() = 0;
  virtual std::optional<PasswordHash> passwordOf(const std::string &name) = 0;

  // Purges the sessions expired at created and adds this one.
  virtual void openSession(const std::string &tokenHash, const std::string &user,
                           std::int64_t created, std::int64_t expires) = 0;
  // The user of the session whose token hashes to tokenHash while it is
  // valid at now.
  virtual std::optional<std::string> sessionUser(const std::string &tokenHash,
                                                 std::int64_t now) = 0;
  // Ends that session; false when there was none valid at now.
  virtual bool endSession(const std::string &tokenHash, std::int64_t now) = 0;
};

} // namespace monhub

#endif
