/*
 * AES-256-GCM through OpenSSL's EVP interface, and the key check.
 *
 * Every seal draws a fresh 96-bit nonce from OpenSSL's random generator;
 * the tag is 128 bits.  The payload is the nonce, the ciphertext and the
 * tag, in that order.
 */
#ifndef PLATFORM_CRY_CRY_AEAD_H
#define PLATFORM_CRY_CRY_AEAD_H

#include <stddef.h>

#include <string>
#include <vector>

#include "cry_keyfile.h"
#include "cry_textform.h"

namespace cry {

// The first 8 bytes of HMAC-SHA-256 of "CRY1 key check" under the key.
int computeKeyCheck(const SecretKey &key, KeyCheck &keyCheck);

// Encrypts length bytes of plain, authenticating header with them, into
// payload.  CRY_OK or CRY_E_INTERNAL.
int sealPayload(const SecretKey &key, const std::string &header, const unsigned char *plain,
                size_t length, std::vector<unsigned char> &payload);

// Decrypts payload (at least a nonce and a tag) into plain, which holds
// payload.size() - kNonceBytes - kTagBytes bytes.  CRY_E_TAMPERED when the
// tag does not match; plain then holds nothing meaningful and the caller
// must wipe it.
int openPayload(const SecretKey &key, const std::string &header,
                const std::vector<unsigned char> &payload, unsigned char *plain);

} // namespace cry

#endif
