/*
 * Sessions of a remote hub.  A session token is 32 random bytes, written as
 * 64 hexadecimal digits; the store keeps only its SHA-256, so that a copy of
 * the store opens no session.  Every session has an expiry time.
 */
#ifndef MONHUB_SESSION_STORE_H
#define MONHUB_SESSION_STORE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "locked_connection.h"

namespace monhub {

struct NewSession {
  std::string token;
  std::int64_t expires = 0; // seconds since the epoch
};

class SessionStore {
public:
  using Clock = std::function<std::int64_t()>; // seconds since the epoch

  // The read-only connections of the checks open the file of store's main
  // database.
  SessionStore(LockedConnection &store, std::int64_t lifetimeSeconds, Clock clock = systemClock);
  ~SessionStore();

  // Opens a session for user (who must exist); expired sessions are purged.
  NewSession open(const std::string &user);
  // The user of token's session while it is valid.
  std::optional<std::string> userOf(const std::string &token);
  // Ends token's session; false when there was none.
  bool end(const std::string &token);

  static std::int64_t systemClock();

private:
  struct Reader; // a read-only connection and its prepared lookup

  std::unique_ptr<Reader> acquireReader();
  void releaseReader(std::unique_ptr<Reader> reader);

  LockedConnection &store_;
  const std::string path_;
  const std::int64_t lifetime_;
  Clock clock_;
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Reader>> idleReaders_;
};

} // namespace monhub

#endif
