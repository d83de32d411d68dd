/*
 * Salted slow hashes of passwords: PBKDF2 with HMAC-SHA-256, a random salt
 * of 16 bytes per password, and a work factor stored with each hash so that
 * it can be raised without invalidating older ones.
 */
#ifndef MONHUB_PASSWORD_HASH_H
#define MONHUB_PASSWORD_HASH_H

#include <cstdint>
#include <string>
#include <string_view>

namespace monhub {

constexpr int kPasswordIterations = 600'000;

struct PasswordHash {
  std::string salt; // bytes
  std::string hash; // bytes
  int iterations = kPasswordIterations;
};

// A new hash of password with a fresh salt.  Throws std::runtime_error when
// no random bytes can be had.
PasswordHash hashPassword(std::string_view password, int iterations = kPasswordIterations);

// Whether password hashes to stored; the comparison takes the same time
// wherever the hashes differ.
bool verifyPassword(std::string_view password, const PasswordHash &stored);

// How many passwords this process has hashed (with hashPassword or
// verifyPassword): the work a login throttle is to spare.
std::uint64_t passwordHashesComputed();

// Random bytes from OpenSSL's generator; throws std::runtime_error on
// failure.
std::string randomBytes(std::size_t count);

// SHA-256 of data, as bytes.
std::string sha256(std::string_view data);

} // namespace monhub

#endif
