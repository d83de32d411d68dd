/*
 * libcry's decoder (CRY_Decrypt) on any text, with a key file made at
 * startup.
 *
 * The key is fixed, so that the seed corpus holds texts that this key
 * opens and mutations of them reach the cipher.  Each input is also
 * encrypted and read back, and the sealed text then altered at a place the
 * input chooses: what is read back must be the input, and an altered text
 * must be refused unless it still opens to the very same plain text.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "cry.h"
#include "cry_status.h"
#include "fuzz_support.h"

namespace {

constexpr const char *kTarget = "cry_decrypt";
// The key of the seed corpus (fuzz/corpus/cry_decrypt was made with it).
const char kKeyText[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n";

struct Opened {
  int status;
  std::string plain;
};

Opened decrypt(const std::string &text) {
  char *output = nullptr;
  uint32_t length = 0;
  const int status = CRY_Decrypt(text.data(), static_cast<int32_t>(text.size()), &output, &length);
  Opened opened{status, {}};
  if (status == CRY_OK) {
    FUZZ_REQUIRE(output != nullptr && output[length] == '\0', kTarget,
                 "a plain text handed over without its terminator");
    opened.plain.assign(output, length);
    CRY_Free(output);
  } else {
    FUZZ_REQUIRE(output == nullptr && length == 0, kTarget,
                 "a failed decryption handed something over");
    FUZZ_REQUIRE(status >= CRY_E_ARGUMENT && status <= CRY_E_INTERNAL, kTarget,
                 "unknown status " + std::to_string(status));
  }
  return opened;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string path = fuzzing::makeScratchDirectory("fuzz-cry") + "/cry.key";
  fuzzing::writeFileOrDie(path, kKeyText);
  setenv("CRY_KEY_FILE", path.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = fuzzing::textOf(data, size);
  const Opened opened = decrypt(text);
  if (opened.status == CRY_OK)
    FUZZ_REQUIRE(opened.plain.size() < text.size(), kTarget,
                 "a plain text longer than its sealed form");

  char *sealed = nullptr;
  uint32_t sealedLength = 0;
  const int status =
      CRY_Encrypt(text.data(), static_cast<int32_t>(text.size()), &sealed, &sealedLength, "", "");
  FUZZ_REQUIRE(status == CRY_OK, kTarget, "encryption failed with " + std::to_string(status));
  const std::string sealedText(sealed, sealedLength);
  CRY_Free(sealed);
  FUZZ_REQUIRE(sealedText.find('\0') == std::string::npos, kTarget, "a sealed text holds a NUL");

  const Opened roundTrip = decrypt(sealedText);
  FUZZ_REQUIRE(roundTrip.status == CRY_OK && roundTrip.plain == text, kTarget,
               "a sealed text does not open to its input");

  if (size >= 2) {
    std::string altered = sealedText;
    const std::size_t at = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % altered.size();
    altered[at] = static_cast<char>(altered[at] ^ (data[size - 1] | 1));
    const Opened tampered = decrypt(altered);
    FUZZ_REQUIRE(tampered.status != CRY_OK || tampered.plain == text, kTarget,
                 "an altered text opened to another plain text");
  }
  return 0;
}
