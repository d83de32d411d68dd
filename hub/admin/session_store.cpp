/*
 * Sessions: random tokens, of which only the SHA-256 is stored, each with
 * an expiry time.
 */
#include "session_store.h"

#include <ctime>

#include "password_hash.h"
#include "sqlite_credentials.h"

namespace monhub {

namespace {

constexpr std::size_t kTokenBytes = 32;

std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    // A plain char may be signed: 0xA7 would be negative and index before the table. As unsigned
    // it gives digits[10] and digits[7], "a7".
    const auto c = static_cast<unsigned char>(byte);
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 0xF]);
  }
  return hex;
}

} // namespace

SessionStore::SessionStore(CredentialBackend &backend, std::int64_t lifetimeSeconds, Clock clock)
    : backend_(backend), lifetime_(lifetimeSeconds), clock_(std::move(clock)) {}

// owned_ is declared before backend_ in the class and so is built first; the reference needs that
// order.
SessionStore::SessionStore(LockedConnection &store, std::int64_t lifetimeSeconds, Clock clock)
    : owned_(std::make_unique<SqliteCredentials>(store)), backend_(*owned_),
      lifetime_(lifetimeSeconds), clock_(std::move(clock)) {}

SessionStore::~SessionStore() = default;

std::int64_t SessionStore::systemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

// What is hashed is the hexadecimal text, not the raw bytes, since userOf and end hash the token
// in the form the client sends. With the clock at 1000 and a lifetime of 3600 the session expires
// at 4600; a later setLifetime does not move it.
NewSession SessionStore::open(const std::string &user) {
  NewSession session;
  session.token = hexOf(randomBytes(kTokenBytes));
  const std::int64_t now = clock_();
  session.expires = now + lifetime_.load();
  backend_.openSession(sha256(session.token), user, now, session.expires);
  return session;
}

std::optional<std::string> SessionStore::userOf(const std::string &token) {
  // An empty token belongs to no session and is answered without asking the backend.
  if (token.empty())
    return std::nullopt;
  return backend_.sessionUser(sha256(token), clock_());
}

bool SessionStore::end(const std::string &token) {
  if (token.empty())
    return false;
  return backend_.endSession(sha256(token), clock_());
}

} // namespace monhub
