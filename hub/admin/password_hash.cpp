/*
 * Password hashing on OpenSSL's PBKDF2.
 */
#include "password_hash.h"

#include <atomic>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace monhub {

namespace {

// Derives salted password hashes, checks passwords against them, and supplies the random bytes and
// plain digests. hashPassword and verifyPassword both go through derive, which also keeps the
// process-wide count, so equal password, salt and iterations give equal bytes.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::atomic<std::uint64_t> hashesComputed{0};

// Counts before hashing, so an attempt that fails in OpenSSL is counted as well.
std::string derive(std::string_view password, const std::string &salt, int iterations) {
  hashesComputed.fetch_add(1, std::memory_order_relaxed);
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char *>(out.data())) != 1)
    throw std::runtime_error("cannot hash a password");
  return out;
}

} // namespace

std::uint64_t passwordHashesComputed() { return hashesComputed.load(std::memory_order_relaxed); }

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("no random bytes to be had from the system");
  return bytes;
}

PasswordHash hashPassword(std::string_view password, int iterations) {
  PasswordHash result;
  result.salt = randomBytes(kSaltBytes);
  result.iterations = iterations;
  result.hash = derive(password, result.salt, iterations);
  return result;
}

bool verifyPassword(std::string_view password, const PasswordHash &stored) {
  // CRYPTO_memcmp below reads kHashBytes from both sides, so a stored hash of another length must
  // not reach it. Such a record matches no password and costs no hashing.
  if (stored.iterations <= 0 || stored.hash.size() != kHashBytes)
    return false;
  std::string candidate = derive(password, stored.salt, stored.iterations);
  bool same = CRYPTO_memcmp(candidate.data(), stored.hash.data(), kHashBytes) == 0;
  // Clears the derived hash in a way the compiler may not drop, as it could a plain memset before
  // the string is freed.
  OPENSSL_cleanse(candidate.data(), candidate.size());
  return same;
}

std::string sha256(std::string_view data) {
  // Fetched once: EVP_sha256() makes every digest look its implementation
  // up again, which took longer than hashing a session token (the server
  // hashes one on every request).  Kept for the life of the process.
  static EVP_MD *const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  // The fetch is tried once only; if it failed, every later call throws here too.
  if (kSha256 == nullptr ||
      EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char *>(out.data()), nullptr,
                 kSha256, nullptr) != 1)
    throw std::runtime_error("cannot compute a digest");
  return out;
}

} // namespace monhub
