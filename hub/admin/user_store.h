/*
 * The users of a remote hub: names with salted slow password hashes.
 */
#ifndef MONHUB_USER_STORE_H
#define MONHUB_USER_STORE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "credential_backend.h"
#include "locked_connection.h"
#include "password_hash.h"

namespace monhub {

// A refused change (bad name, user exists or does not).
class UserError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// 1 to 64 characters: letters, digits, '.', '_', '-', '@'; a letter or digit
// first.
bool isValidUserName(std::string_view name);

class UserStore {
public:
  // The users kept by backend (credential_backend.h).
  explicit UserStore(CredentialBackend &backend, int iterations = kPasswordIterations)
      : backend_(backend), iterations_(iterations) {}
  // The users of the credentials file that store is a connection to.
  explicit UserStore(LockedConnection &store, int iterations = kPasswordIterations);
  ~UserStore();
  UserStore(const UserStore &) = delete;
  UserStore &operator=(const UserStore &) = delete;

  // Throws UserError for a bad name, an empty password or an existing user.
  void add(const std::string &name, std::string_view password);
  // Sets a new password and ends the user's sessions; throws UserError when
  // there is no such user.
  void setPassword(const std::string &name, std::string_view password);
  // Removes the user and the user's sessions; throws UserError when there
  // is no such user.
  void remove(const std::string &name);
  std::vector<std::string> names();

  // Whether name is a user whose password is password.  An unknown name
  // costs the same work as a wrong password, so that the time taken tells
  // nothing about which users exist.
  bool checkPassword(const std::string &name, std::string_view password);

private:
  std::unique_ptr<CredentialBackend> owned_; // the SQLite file's, when made here
  CredentialBackend &backend_;
  const int iterations_;
};

} // namespace monhub

#endif
