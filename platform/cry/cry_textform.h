/*
 * The encrypted text form (docs/crypto.md):
 *
 *   CRY1:<key check>:<payload>
 *
 * "CRY1:" names the form's version.  The key check is 16 lower-case hex
 * digits that identify the key without revealing it, so that a text made
 * with another key is told apart from an altered one.  The payload is
 * standard, padded base64 of the 12-byte nonce, the ciphertext and the
 * 16-byte tag.  Everything up to and including the second colon (the
 * header) is authenticated along with the ciphertext.
 */
#ifndef PLATFORM_CRY_CRY_TEXTFORM_H
#define PLATFORM_CRY_CRY_TEXTFORM_H

#include <stddef.h>

#include <array>
#include <string>
#include <vector>

namespace cry {

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr size_t kKeyCheckBytes = 8;

using KeyCheck = std::array<unsigned char, kKeyCheckBytes>;

// The header for a key check: version prefix, key check, colon.
std::string formHeader(const KeyCheck &keyCheck);

// Appends the padded base64 of length bytes to text.
void appendBase64(std::string &text, const unsigned char *bytes, size_t length);

struct SealedText {
  std::string header; // as it stood in the text; authenticated
  KeyCheck keyCheck{};
  std::vector<unsigned char> payload; // nonce, ciphertext, tag
};

// Splits a text into its parts.  CRY_E_MALFORMED when it is not in the
// form (an empty text included), CRY_E_TRUNCATED when it ends before a
// complete form could end, else CRY_OK with at least a nonce and a tag in
// the payload.
int parseSealedText(const char *text, size_t length, SealedText &sealed);

} // namespace cry

#endif
