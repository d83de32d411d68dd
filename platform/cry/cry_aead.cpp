// AES-256-GCM sealing and opening, and the key check.
#include "cry_aead.h"

#include <limits.h>
#include <string.h>

#include <memory>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "cry_status.h"

namespace cry {

namespace {

// Seals and opens payloads with AES-256-GCM and derives a short check value that tells keys apart
// without showing them. Sealing and opening both start in startCipher, which binds the header to
// the tag, so a payload opens only with the same key and the same header. Sealing lays out nonce,
// ciphertext and tag in one buffer, and opening finds them again by the same offsets.
const char kKeyCheckLabel[] = "CRY1 key check";

// Frees the context on every return path, early failures included.
struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// A context set up with key and nonce for encrypting or decrypting, with the
// header already fed in as associated data.
Context startCipher(const SecretKey &key, const unsigned char *nonce, const std::string &header,
                    int encrypt) {
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set, because the nonce is read at the length in force. The null output pointer in
  // the update marks the header as associated data, which is authenticated but not encrypted.
  Context context(EVP_CIPHER_CTX_new());
  int ignored = 0;
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), nonce, encrypt) != 1 ||
      EVP_CipherUpdate(context.get(), nullptr, &ignored,
                       reinterpret_cast<const unsigned char *>(header.data()),
                       static_cast<int>(header.size())) != 1)
    return Context();
  return context;
}

} // namespace

int computeKeyCheck(const SecretKey &key, KeyCheck &keyCheck) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // The label goes in without its terminating zero, so 14 bytes are authenticated. The digest has
  // 32 bytes, of which the first kKeyCheckBytes are kept.
  if (HMAC(EVP_sha256(), key.data(), kKeyBytes,
           reinterpret_cast<const unsigned char *>(kKeyCheckLabel), sizeof kKeyCheckLabel - 1,
           digest, &digestLength) == nullptr ||
      digestLength < kKeyCheckBytes)
    return CRY_E_INTERNAL;
  memcpy(keyCheck.data(), digest, kKeyCheckBytes);
  return CRY_OK;
}

int sealPayload(const SecretKey &key, const std::string &header, const unsigned char *plain,
                size_t length, std::vector<unsigned char> &payload) {
  // EVP takes lengths as int, so a longer text would not survive the casts below.
  if (length > INT_MAX)
    return CRY_E_ARGUMENT;
  // GCM does not pad, so the ciphertext is as long as the plain text: 5 bytes make a payload of 12
  // + 5 + 16 = 33. The pointers below stay valid because the vector is not resized again.
  payload.resize(kNonceBytes + length + kTagBytes);
  unsigned char *nonce = payload.data();
  unsigned char *cipherText = nonce + kNonceBytes;
  unsigned char *tag = cipherText + length;
  if (RAND_bytes(nonce, kNonceBytes) != 1)
    return CRY_E_INTERNAL;
  const Context context = startCipher(key, nonce, header, 1);
  int written = 0;
  int finalWritten = 0;
  // Empty plain text skips the update and still gets a tag, which then covers the header alone.
  // The tag exists only after the final step.
  if (!context ||
      (length > 0 && EVP_EncryptUpdate(context.get(), cipherText, &written, plain,
                                       static_cast<int>(length)) != 1) ||
      EVP_EncryptFinal_ex(context.get(), cipherText + written, &finalWritten) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
    return CRY_E_INTERNAL;
  return CRY_OK;
}

int openPayload(const SecretKey &key, const std::string &header,
                const std::vector<unsigned char> &payload, unsigned char *plain) {
  // A payload shorter than nonce and tag wraps round to a huge length, which the next test refuses
  // before any pointer is formed.
  const size_t length = payload.size() - kNonceBytes - kTagBytes;
  if (length > INT_MAX)
    return CRY_E_ARGUMENT;
  const unsigned char *nonce = payload.data();
  const unsigned char *cipherText = nonce + kNonceBytes;
  unsigned char tag[kTagBytes];
  // The control call takes a pointer to non-const, so the tag is copied out of the const payload.
  memcpy(tag, cipherText + length, kTagBytes);
  const Context context = startCipher(key, nonce, header, 0);
  int written = 0;
  int finalWritten = 0;
  // The update already writes plain text that nothing has authenticated yet.
  if (!context ||
      (length > 0 && EVP_DecryptUpdate(context.get(), plain, &written, cipherText,
                                       static_cast<int>(length)) != 1) ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1)
    return CRY_E_INTERNAL;
  // Only the final step compares the tag.
  if (EVP_DecryptFinal_ex(context.get(), plain + written, &finalWritten) != 1)
    return CRY_E_TAMPERED;
  return CRY_OK;
}

} // namespace cry
