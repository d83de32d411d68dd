/*
 * CRY_Encrypt, CRY_Decrypt and CRY_Free.
 *
 * No exception leaves these routines: a lack of memory anywhere inside
 * becomes CRY_E_NO_MEMORY.  On failure nothing is handed over, the caller's
 * result pointer and count stay as they were, and every working buffer
 * that held key material or plain text is wiped before it is released.
 */
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <new>

#include <openssl/crypto.h>

#include "cry.h"
#include "cry_aead.h"
#include "cry_keyfile.h"
#include "cry_status.h"
#include "cry_textform.h"

namespace {

bool emptyResult(char **output, uint32_t *outputLength) {
  return output != nullptr && outputLength != nullptr && *output == nullptr && *outputLength == 0;
}

bool validInput(const char *input, int32_t length) {
  return length >= 0 && (input != nullptr || length == 0);
}

// The library has one key; only an absent selection names it.
bool selectsDefaultKey(const char *selection) { return selection == nullptr || *selection == '\0'; }

// Hands length bytes over as a malloc'd buffer, terminated for the
// convenience of callers that treat it as a string.
int handOver(const void *bytes, size_t length, char **output, uint32_t *outputLength) {
  if (length > UINT32_MAX)
    return CRY_E_ARGUMENT;
  char *buffer = static_cast<char *>(malloc(length + 1));
  if (buffer == nullptr)
    return CRY_E_NO_MEMORY;
  if (length > 0)
    memcpy(buffer, bytes, length);
  buffer[length] = '\0';
  *output = buffer;
  *outputLength = static_cast<uint32_t>(length);
  return CRY_OK;
}

int encrypt(const char *input, int32_t length, char **output, uint32_t *outputLength,
            const char *keySelection, const char *keyQualifier) {
  if (!validInput(input, length) || !emptyResult(output, outputLength))
    return CRY_E_ARGUMENT;
  if (!selectsDefaultKey(keySelection) || !selectsDefaultKey(keyQualifier))
    return CRY_E_UNKNOWN_KEY;
  cry::SecretKey key;
  int result = cry::loadDefaultKey(key);
  cry::KeyCheck keyCheck;
  if (result == CRY_OK)
    result = cry::computeKeyCheck(key, keyCheck);
  if (result != CRY_OK)
    return result;

  std::string text = cry::formHeader(keyCheck);
  std::vector<unsigned char> payload;
  result = cry::sealPayload(key, text, reinterpret_cast<const unsigned char *>(input),
                            static_cast<size_t>(length), payload);
  if (result != CRY_OK)
    return result;
  cry::appendBase64(text, payload.data(), payload.size());
  return handOver(text.data(), text.size(), output, outputLength);
}

int decrypt(const char *input, int32_t length, char **output, uint32_t *outputLength) {
  if (!validInput(input, length) || !emptyResult(output, outputLength))
    return CRY_E_ARGUMENT;
  cry::SealedText sealed;
  int result = cry::parseSealedText(input, static_cast<size_t>(length), sealed);
  if (result != CRY_OK)
    return result;
  cry::SecretKey key;
  result = cry::loadDefaultKey(key);
  cry::KeyCheck keyCheck;
  if (result == CRY_OK)
    result = cry::computeKeyCheck(key, keyCheck);
  if (result != CRY_OK)
    return result;
  if (keyCheck != sealed.keyCheck)
    return CRY_E_WRONG_KEY;

  const size_t plainLength = sealed.payload.size() - cry::kNonceBytes - cry::kTagBytes;
  if (plainLength > UINT32_MAX)
    return CRY_E_ARGUMENT;
  char *plain = static_cast<char *>(malloc(plainLength + 1));
  if (plain == nullptr)
    return CRY_E_NO_MEMORY;
  result = cry::openPayload(key, sealed.header, sealed.payload,
                            reinterpret_cast<unsigned char *>(plain));
  if (result != CRY_OK) {
    // Unauthenticated plain text never leaves, not even in freed memory.
    OPENSSL_cleanse(plain, plainLength);
    free(plain);
    return result;
  }
  plain[plainLength] = '\0';
  *output = plain;
  *outputLength = static_cast<uint32_t>(plainLength);
  return CRY_OK;
}

} // namespace

extern "C" int CRY_Encrypt(const char *input, int32_t length, char **output, uint32_t *outputLength,
                           const char *keySelection, const char *keyQualifier) {
  try {
    return encrypt(input, length, output, outputLength, keySelection, keyQualifier);
  } catch (const std::bad_alloc &) {
    return CRY_E_NO_MEMORY;
  } catch (const std::exception &) {
    return CRY_E_INTERNAL;
  }
}

extern "C" int CRY_Decrypt(const char *input, int32_t length, char **output,
                           uint32_t *outputLength) {
  try {
    return decrypt(input, length, output, outputLength);
  } catch (const std::bad_alloc &) {
    return CRY_E_NO_MEMORY;
  } catch (const std::exception &) {
    return CRY_E_INTERNAL;
  }
}

extern "C" void CRY_Free(char *buffer) { free(buffer); }
