// Writing and parsing the encrypted text form.
#include "cry_textform.h"

#include <string.h>

#include <openssl/evp.h>

#include "cry_status.h"

namespace cry {

namespace {

const char kVersionPrefix[] = "CRY1:";
constexpr size_t kPrefixLength = sizeof kVersionPrefix - 1;
constexpr size_t kHeaderLength = kPrefixLength + 2 * kKeyCheckBytes + 1;
const char kHexDigits[] = "0123456789abcdef";
// The OpenSSL block coders take int lengths; large texts go in slices.
constexpr size_t kSliceBytes = 3 * 65536;
constexpr size_t kSliceChars = 4 * 65536;

int lowerHexValue(char c) {
  const char *at = c != '\0' ? strchr(kHexDigits, c) : nullptr;
  return at != nullptr ? static_cast<int>(at - kHexDigits) : -1;
}

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Whether text[i] fits the header at position i.
bool fitsHeader(const char *text, size_t i) {
  if (i < kPrefixLength)
    return text[i] == kVersionPrefix[i];
  if (i < kHeaderLength - 1)
    return lowerHexValue(text[i]) >= 0;
  return text[i] == ':';
}

// CRY_OK when chars is padded base64 of whole quanta; otherwise whether
// the characters themselves are wrong or only the end is missing.
int checkBase64(const char *chars, size_t length, size_t &padding) {
  padding = 0;
  while (padding < length && padding < 2 && chars[length - 1 - padding] == '=')
    ++padding;
  for (size_t i = 0; i < length - padding; ++i)
    if (!isBase64Character(chars[i]))
      return CRY_E_MALFORMED;
  if (length % 4 != 0)
    return CRY_E_TRUNCATED;
  return CRY_OK;
}

} // namespace

std::string formHeader(const KeyCheck &keyCheck) {
  std::string header(kVersionPrefix);
  for (unsigned char byte : keyCheck) {
    header += kHexDigits[byte >> 4];
    header += kHexDigits[byte & 0x0f];
  }
  header += ':';
  return header;
}

void appendBase64(std::string &text, const unsigned char *bytes, size_t length) {
  const size_t start = text.size();
  text.resize(start + (length + 2) / 3 * 4 + 1);
  char *out = &text[start];
  for (size_t done = 0; done < length;) {
    const size_t slice = length - done < kSliceBytes ? length - done : kSliceBytes;
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), bytes + done,
                                        static_cast<int>(slice));
    out += written;
    done += slice;
  }
  text.resize(static_cast<size_t>(out - text.data()));
}

int parseSealedText(const char *text, size_t length, SealedText &sealed) {
  if (length == 0)
    return CRY_E_MALFORMED;
  for (size_t i = 0; i < kHeaderLength; ++i) {
    if (i == length)
      return CRY_E_TRUNCATED;
    if (!fitsHeader(text, i))
      return CRY_E_MALFORMED;
  }
  const char *chars = text + kHeaderLength;
  const size_t charCount = length - kHeaderLength;
  size_t padding = 0;
  const int checked = checkBase64(chars, charCount, padding);
  if (checked != CRY_OK)
    return checked;

  std::vector<unsigned char> payload(charCount / 4 * 3);
  unsigned char *out = payload.data();
  for (size_t done = 0; done < charCount;) {
    const size_t slice = charCount - done < kSliceChars ? charCount - done : kSliceChars;
    const int decoded = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char *>(chars + done),
                                        static_cast<int>(slice));
    if (decoded < 0)
      return CRY_E_MALFORMED;
    out += decoded;
    done += slice;
  }
  payload.resize(payload.size() - padding);
  // Base64 leaves spare bits in a padded last quantum; a text whose spare
  // bits are set would decode like the text we wrote, so only our own
  // spelling is accepted and every changed character is noticed.
  if (padding != 0) {
    const size_t tailBytes = 3 - padding;
    std::string respelled;
    appendBase64(respelled, payload.data() + payload.size() - tailBytes, tailBytes);
    if (respelled.compare(0, 4, chars + charCount - 4, 4) != 0)
      return CRY_E_MALFORMED;
  }
  if (payload.size() < kNonceBytes + kTagBytes)
    return CRY_E_TRUNCATED;

  sealed.header.assign(text, kHeaderLength);
  for (size_t i = 0; i < kKeyCheckBytes; ++i) {
    const char *digits = text + kPrefixLength + 2 * i;
    sealed.keyCheck[i] =
        static_cast<unsigned char>(lowerHexValue(digits[0]) << 4 | lowerHexValue(digits[1]));
  }
  sealed.payload.swap(payload);
  return CRY_OK;
}

} // namespace cry
