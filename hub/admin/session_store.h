/*
 * Sessions of a remote hub.  A session token is 32 random bytes, written as
 * 64 hexadecimal digits; the store keeps only its SHA-256, so that a copy of
 * the store opens no session.  Every session has an expiry time.
 */
#ifndef MONHUB_SESSION_STORE_H
#define MONHUB_SESSION_STORE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "credential_backend.h"
#include "locked_connection.h"

namespace monhub {

struct NewSession {
  std::string token;
  std::int64_t expires = 0; // seconds since the epoch
};

class SessionStore {
public:
  using Clock = std::function<std::int64_t()>; // seconds since the epoch

  // The sessions kept by backend (credential_backend.h).
  SessionStore(CredentialBackend &backend, std::int64_t lifetimeSeconds, Clock clock = systemClock);
  // The sessions of the credentials file that store is a connection to.
  SessionStore(LockedConnection &store, std::int64_t lifetimeSeconds, Clock clock = systemClock);
  ~SessionStore();
  SessionStore(const SessionStore &) = delete;
  SessionStore &operator=(const SessionStore &) = delete;

  // Opens a session for user (who must exist); expired sessions are purged.
  NewSession open(const std::string &user);
  // The user of token's session while it is valid.
  std::optional<std::string> userOf(const std::string &token);
  // Ends token's session; false when there was none.
  bool end(const std::string &token);
  // The lifetime of the sessions opened from now on.
  void setLifetime(std::int64_t lifetimeSeconds) { lifetime_.store(lifetimeSeconds); }

  static std::int64_t systemClock();

private:
  std::unique_ptr<CredentialBackend> owned_; // the SQLite file's, when made here
  CredentialBackend &backend_;
  std::atomic<std::int64_t> lifetime_;
  Clock clock_;
};

} // namespace monhub

#endif
