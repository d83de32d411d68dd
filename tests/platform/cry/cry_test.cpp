// The cryptographic library through its contract: round trips, the text
// form, key selection, the key file and every way decryption fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <regex>
#include <string>

#include "cry.h"
#include "cry_status.h"
#include "temporary_key_files.h"

using testing_support::TemporaryKeyFiles;

namespace {

// What one call into the library left behind. The text is filled only when the code is CRY_OK, so
// a test has to look at the code before it reads anything into an empty text.
struct Outcome {
  int code;
  std::string text;
  bool resultUntouched; // the caller's pointer still null and count 0
};

// Calls CRY_Encrypt with an empty result pointer and a zero count, because the library refuses a
// result that is not empty on entry. Leaving out selection and qualifier passes null for both,
// which means the default key.
Outcome encrypt(const std::string &plain, const char *selection = nullptr,
                const char *qualifier = nullptr) {
  char *out = nullptr;
  uint32_t length = 0;
  const int code = CRY_Encrypt(plain.data(), static_cast<int32_t>(plain.size()), &out, &length,
                               selection, qualifier);
  // Taken before the buffer is freed and for failures too, as this is how tests see that a failed
  // call handed nothing over.
  Outcome outcome{code, {}, out == nullptr && length == 0};
  if (code == CRY_OK) {
    outcome.text.assign(out, length);
    // The buffer belongs to the caller after a success and goes back through CRY_Free, once its
    // bytes have been copied.
    CRY_Free(out);
  }
  return outcome;
}

// The counterpart of encrypt. No key is passed: the library finds the key file through the
// environment at the time of the call, so a test can change keys between encrypting and
// decrypting.
Outcome decrypt(const std::string &text) {
  char *out = nullptr;
  uint32_t length = 0;
  const int code = CRY_Decrypt(text.data(), static_cast<int32_t>(text.size()), &out, &length);
  Outcome outcome{code, {}, out == nullptr && length == 0};
  if (code == CRY_OK) {
    // Copies by count and not up to a NUL, since the plain text may contain NUL bytes, as the
    // embedded_nul case does.
    outcome.text.assign(out, length);
    CRY_Free(out);
  }
  return outcome;
}

// Position of the payload in a text of the form.
const size_t kHeaderLength = 22;

// gtest builds a new fixture for each test, so each one, and each parameter of the suites derived
// from this, starts under a key of its own.
class CryTest : public ::testing::Test {
protected:
  // The path is kept so that a test which moves to another key can come back to this one.
  void SetUp() override { keyPath = keys.useNewKey(); }

  // A text encrypted under the current key.
  std::string sealed(const std::string &plain) {
    const Outcome outcome = encrypt(plain);
    // An EXPECT, because gtest's ASSERT macros can only be used in functions returning void. After
    // a failure the caller goes on with an empty text.
    EXPECT_EQ(outcome.code, CRY_OK) << cry::statusText(outcome.code);
    return outcome.text;
  }

  TemporaryKeyFiles keys;
  std::string keyPath;
};

// Round trips

struct RoundTripCase {
  // Becomes the last part of the test's name, so it has to be unique in the suite and made of
  // letters, digits and underscores.
  const char *name;
  std::string plain;
};

// gtest would otherwise print the raw bytes of the cases, padding included.
void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

class CryRoundTripTest : public CryTest, public ::testing::WithParamInterface<RoundTripCase> {};

// The ASSERTs on both codes stop the test early, so the final comparison is never made against the
// empty text of a failed call.
TEST_P(CryRoundTripTest, DecryptsToTheSameBytes) {
  const std::string &plain = GetParam().plain;
  const Outcome encrypted = encrypt(plain);
  ASSERT_EQ(encrypted.code, CRY_OK) << cry::statusText(encrypted.code);
  const Outcome decrypted = decrypt(encrypted.text);
  ASSERT_EQ(decrypted.code, CRY_OK) << cry::statusText(decrypted.code);
  EXPECT_EQ(decrypted.text, plain);
}

// The non_ascii literal is split before the "e" because a hex escape takes in all hex digits that
// follow, and "\x9fe" would be read as one escape. The embedded_nul text needs its explicit length
// of 4, or the string would end at the first NUL after one byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, CryRoundTripTest,
    ::testing::Values(RoundTripCase{"empty", ""}, RoundTripCase{"one_byte", "p"},
                      RoundTripCase{"password", "s3cr3t passw0rd"},
                      RoundTripCase{"non_ascii", "Gr\xc3\xbc\xc3\x9f"
                                                 "e \xe6\x9d\xb1\xe4\xba\xac "
                                                 "\xf0\x9f\x94\x90"},
                      RoundTripCase{"embedded_nul", std::string("a\0b\0", 4)},
                      RoundTripCase{"all_byte_values",
                                    [] {
                                      std::string s;
                                      for (int i = 0; i < 256; ++i)
                                        s += static_cast<char>(i);
                                      return s;
                                    }()},
                      RoundTripCase{"long", std::string(1 << 20, 'L') + "end"}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

// The text form

TEST_F(CryTest, EncryptedFormIsVersionedBase64WithoutNulBytes) {
  // Lengths 0 to 2 give payloads of 28, 29 and 30 bytes and so meet two, one and no padding
  // characters. For length 3 the payload has 31 bytes, which makes (31 + 2) / 3 * 4 = 44
  // characters and a text of 66 with the header.
  for (size_t length : {0u, 1u, 2u, 3u, 100u}) {
    const std::string text = sealed(std::string(length, 'x'));
    // The fixed part is "CRY1:" with 5 characters, 16 hex digits and a colon, together the 22 of
    // kHeaderLength.
    EXPECT_TRUE(std::regex_match(text, std::regex("CRY1:[0-9a-f]{16}:[A-Za-z0-9+/]*={0,2}")))
        << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // Nonce, ciphertext as long as the plain text, tag; padded base64.
    EXPECT_EQ(text.size(), kHeaderLength + (12 + length + 16 + 2) / 3 * 4) << text;
  }
}

TEST_F(CryTest, TwoEncryptionsOfOneTextDiffer) {
  const std::string first = sealed("same text");
  const std::string second = sealed("same text");
  EXPECT_NE(first, second);
  // Same key, so the same key check; the nonces differ.
  EXPECT_EQ(first.substr(0, kHeaderLength), second.substr(0, kHeaderLength));
  // 16 base64 characters are exactly 12 bytes, so this compares the nonces and nothing of the
  // ciphertext.
  EXPECT_NE(first.substr(kHeaderLength, 16), second.substr(kHeaderLength, 16));
  EXPECT_EQ(decrypt(first).text, "same text");
  EXPECT_EQ(decrypt(second).text, "same text");
}

// Key selection

struct SelectionCase {
  const char *selection;
  const char *qualifier;
  int expected;
};

// Writing a null char pointer to a stream is undefined behaviour, hence the substitutes.
void PrintTo(const SelectionCase &c, std::ostream *os) {
  *os << (c.selection ? c.selection : "(null)") << "/" << (c.qualifier ? c.qualifier : "(null)");
}

class CrySelectionTest : public CryTest, public ::testing::WithParamInterface<SelectionCase> {};

// Null and the empty string both count as absent, for each of the two arguments on its own. A
// single blank is already a name, and an unknown one.
TEST_P(CrySelectionTest, OnlyAnAbsentSelectionNamesTheDefaultKey) {
  const Outcome outcome = encrypt("text", GetParam().selection, GetParam().qualifier);
  EXPECT_EQ(outcome.code, GetParam().expected);
  if (outcome.code == CRY_OK)
    EXPECT_EQ(decrypt(outcome.text).text, "text");
  else
    EXPECT_TRUE(outcome.resultUntouched);
}

// No name generator is given, as null and blank selections make no test names; gtest numbers the
// cases and PrintTo shows the values.
INSTANTIATE_TEST_SUITE_P(Selections, CrySelectionTest,
                         ::testing::Values(SelectionCase{nullptr, nullptr, CRY_OK},
                                           SelectionCase{"", "", CRY_OK},
                                           SelectionCase{nullptr, "", CRY_OK},
                                           SelectionCase{"", nullptr, CRY_OK},
                                           SelectionCase{"other", nullptr, CRY_E_UNKNOWN_KEY},
                                           SelectionCase{"", "other", CRY_E_UNKNOWN_KEY},
                                           SelectionCase{" ", "", CRY_E_UNKNOWN_KEY}));

// Arguments

TEST_F(CryTest, RefusesBadArgumentsWithoutTouchingTheResult) {
  // Any pointer that is not null will do for a result already in use. It is only compared
  // afterwards, never freed.
  char stale[] = "stale";
  char *out = nullptr;
  uint32_t length = 0;
  // Each of these six calls breaks one rule and leaves the other arguments valid. They share out
  // and length, which have to stay empty throughout, or a later call would be refused for a result
  // in use and not for its own bad argument.
  EXPECT_EQ(CRY_Encrypt("abc", -1, &out, &length, nullptr, nullptr), CRY_E_ARGUMENT);
  EXPECT_EQ(CRY_Encrypt(nullptr, 3, &out, &length, nullptr, nullptr), CRY_E_ARGUMENT);
  EXPECT_EQ(CRY_Encrypt("abc", 3, nullptr, &length, nullptr, nullptr), CRY_E_ARGUMENT);
  EXPECT_EQ(CRY_Encrypt("abc", 3, &out, nullptr, nullptr, nullptr), CRY_E_ARGUMENT);
  EXPECT_EQ(CRY_Decrypt("abc", -1, &out, &length), CRY_E_ARGUMENT);
  EXPECT_EQ(CRY_Decrypt(nullptr, 3, &out, &length), CRY_E_ARGUMENT);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(length, 0u);

  // A result that is not empty on entry would be lost if overwritten.
  char *held = stale;
  EXPECT_EQ(CRY_Encrypt("abc", 3, &held, &length, nullptr, nullptr), CRY_E_ARGUMENT);
  EXPECT_EQ(held, stale);
  // Pointer and count are tried separately: before this only the pointer was in use, now only the
  // count is, so each has to be checked by itself.
  uint32_t heldLength = 5;
  EXPECT_EQ(CRY_Encrypt("abc", 3, &out, &heldLength, nullptr, nullptr), CRY_E_ARGUMENT);
  EXPECT_EQ(heldLength, 5u);
  // A valid text, so that the pointer in use is the only reason left for the refusal.
  const std::string text = sealed("abc");
  EXPECT_EQ(CRY_Decrypt(text.data(), static_cast<int32_t>(text.size()), &held, &length),
            CRY_E_ARGUMENT);
  EXPECT_EQ(held, stale);

  // A null input of length 0 is the empty text.
  EXPECT_EQ(CRY_Encrypt(nullptr, 0, &out, &length, nullptr, nullptr), CRY_OK);
  // This call succeeded, so out now owns a buffer, even though the plain text was empty.
  CRY_Free(out);
}

// The key file

struct KeyFileCase {
  // Serves both as the name of the key file written and as the end of the test's name.
  const char *name;
  std::string contents;
  mode_t mode;
  // The code encrypt must return. For decrypt it holds too, except that CRY_OK turns into
  // CRY_E_WRONG_KEY.
  int expected;
};

void PrintTo(const KeyFileCase &c, std::ostream *os) { *os << c.name; }

class CryKeyFileTest : public CryTest, public ::testing::WithParamInterface<KeyFileCase> {};

TEST_P(CryKeyFileTest, BothDirectionsCheckTheKeyFile) {
  // Sealed before the key file is replaced, so that decrypt gets a sound text and only the key
  // file can make it fail.
  const std::string text = sealed("under the good key");
  const KeyFileCase &c = GetParam();
  TemporaryKeyFiles::use(keys.write(c.name, c.contents, c.mode));

  const Outcome encrypted = encrypt("x");
  EXPECT_EQ(encrypted.code, c.expected) << cry::statusText(encrypted.code);
  const Outcome decrypted = decrypt(text);
  // A valid key file here holds another key than the one the text was made with.
  EXPECT_EQ(decrypted.code, c.expected == CRY_OK ? CRY_E_WRONG_KEY : c.expected);
  EXPECT_TRUE(decrypted.resultUntouched);
}

// 64 hex digits, the length of a key; the cases vary it by newline, length, case and foreign
// characters.
const std::string kGoodKey(64, 'a');

// The exposed_and_malformed case fixes the order of the checks: a file that is both reports its
// permissions, not its contents. The short and long keys have 62 and 66 digits, even numbers, so
// it is the length that is refused and not half a byte. One final newline is accepted, two or a
// carriage return are not.
INSTANTIATE_TEST_SUITE_P(
    Files, CryKeyFileTest,
    ::testing::Values(
        // Accepted.
        KeyFileCase{"with_newline", kGoodKey + "\n", 0600, CRY_OK},
        KeyFileCase{"without_newline", kGoodKey, 0600, CRY_OK},
        KeyFileCase{"upper_case", std::string(64, 'F'), 0600, CRY_OK},
        KeyFileCase{"owner_read_only", kGoodKey, 0400, CRY_OK},
        // Others may see or change it.
        KeyFileCase{"group_readable", kGoodKey, 0640, CRY_E_KEY_EXPOSED},
        KeyFileCase{"world_readable", kGoodKey, 0604, CRY_E_KEY_EXPOSED},
        KeyFileCase{"group_writable", kGoodKey, 0620, CRY_E_KEY_EXPOSED},
        KeyFileCase{"exposed_and_malformed", "short", 0644, CRY_E_KEY_EXPOSED},
        // Not a key.
        KeyFileCase{"empty", "", 0600, CRY_E_KEY_INVALID},
        KeyFileCase{"short", std::string(62, 'a'), 0600, CRY_E_KEY_INVALID},
        KeyFileCase{"long", std::string(66, 'a'), 0600, CRY_E_KEY_INVALID},
        KeyFileCase{"two_newlines", kGoodKey + "\n\n", 0600, CRY_E_KEY_INVALID},
        KeyFileCase{"windows_line_end", kGoodKey + "\r\n", 0600, CRY_E_KEY_INVALID},
        KeyFileCase{"not_hex", std::string(63, 'a') + "g", 0600, CRY_E_KEY_INVALID},
        KeyFileCase{"leading_blank", " " + std::string(63, 'a'), 0600, CRY_E_KEY_INVALID}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST_F(CryTest, KeyFileThatCannotBeOpenedMeansNoKey) {
  // Needs the fixture's key, so it has to come before the switch to the missing file.
  const std::string text = sealed("x");
  TemporaryKeyFiles::use(keys.dir() + "/missing.key");
  EXPECT_EQ(encrypt("x").code, CRY_E_NO_KEY);
  EXPECT_EQ(decrypt(text).code, CRY_E_NO_KEY);
}

TEST_F(CryTest, KeyPathThatIsNoRegularFileIsRefusedWithoutBlocking) {
  // A directory can be opened for reading, so the code is that of an invalid key and not that of a
  // missing one.
  TemporaryKeyFiles::use(keys.dir());
  EXPECT_EQ(encrypt("x").code, CRY_E_KEY_INVALID);
  // Opening a FIFO for reading would wait for a writer.
  const std::string fifo = keys.dir() + "/fifo.key";
  // Mode 0600 rules out the permissions as the reason for the refusal. A library that waited here
  // would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TemporaryKeyFiles::use(fifo);
  EXPECT_EQ(encrypt("x").code, CRY_E_KEY_INVALID);
}

TEST_F(CryTest, DefaultKeyFileFollowsConfigurationDirectories) {
  // A set CRY_KEY_FILE wins over both directories, so it has to go before the default places are
  // looked at.
  unsetenv("CRY_KEY_FILE");
  const std::string xdg = keys.dir() + "/xdg";
  const std::string home = keys.dir() + "/home";
  // The two files hold different random keys, so the result of decrypt tells which was read:
  // CRY_OK for the one the text was made with, CRY_E_WRONG_KEY for the other.
  keys.write("xdg/moncli/cry.key", TemporaryKeyFiles::randomKeyText());
  keys.write("home/.config/moncli/cry.key", TemporaryKeyFiles::randomKeyText());

  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  const std::string underXdg = sealed("x");
  EXPECT_EQ(decrypt(underXdg).code, CRY_OK);

  // Without XDG_CONFIG_HOME, or with a relative one, the home directory's.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(decrypt(underXdg).code, CRY_E_WRONG_KEY);
  const std::string underHome = sealed("x");
  // The relative path is skipped rather than reported as an error, and the key under HOME still
  // opens the text.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(decrypt(underHome).code, CRY_OK);

  // An empty CRY_KEY_FILE counts as unset; a set one wins.
  setenv("CRY_KEY_FILE", "", 1);
  EXPECT_EQ(decrypt(underHome).code, CRY_OK);
  TemporaryKeyFiles::use(keyPath);
  // The fixture's key is a third one, so failing here shows that the variable was followed and not
  // the home directory.
  EXPECT_EQ(decrypt(underHome).code, CRY_E_WRONG_KEY);

  // Nothing to go by at all.
  unsetenv("CRY_KEY_FILE");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(encrypt("x").code, CRY_E_NO_KEY);
}

// Decryption failures

struct DamageCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  std::string (*damage)(const std::string &text);
  int expected;
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class CryDamageTest : public CryTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(CryDamageTest, FailsWithItsOwnCodeAndHandsNothingOver) {
  // 12 + 4 + 16 = 32 bytes: the payload ends in one padding character.
  const std::string text = sealed("pass");
  // The table counts on this shape: 32 bytes make 44 characters, the last a "=", and 66 with the
  // header. A plain text of another length would move the positions and change what the cuts mean.
  ASSERT_EQ(text.back(), '=');
  const Outcome outcome = decrypt(GetParam().damage(text));
  EXPECT_EQ(outcome.code, GetParam().expected) << cry::statusText(outcome.code);
  EXPECT_TRUE(outcome.resultUntouched);
}

// Takes the text by value and changes the copy. The position must lie inside the text.
std::string replaceAt(std::string text, size_t position, char c) {
  text[position] = c;
  return text;
}

// Another base64 character for the one at position.
std::string flipAt(const std::string &text, size_t position) {
  // Turns "A" into "B" and anything else into "A", so the result always differs and stays within
  // the alphabet.
  return replaceAt(text, position, text[position] == 'A' ? 'B' : 'A');
}

// In the header, position 3 is the version digit, 5 the first digit of the key check and 21 the
// second colon. The payload starts at 22 with 16 characters of nonce, so 40 falls in the
// ciphertext and size - 4 in the tag. Cutting to 36 payload characters leaves 27 bytes, fewer than
// the 28 of nonce and tag: truncated. Cutting one quantum leaves 40 characters or 30 bytes, enough
// for both, so only the tag can show the loss: tampered.
INSTANTIATE_TEST_SUITE_P(
    Damage, CryDamageTest,
    ::testing::Values(
        // Not in the form.
        DamageCase{"empty", [](const std::string &) { return std::string(); }, CRY_E_MALFORMED},
        DamageCase{"plain_words", [](const std::string &) { return std::string("password"); },
                   CRY_E_MALFORMED},
        DamageCase{"other_version", [](const std::string &s) { return replaceAt(s, 3, '2'); },
                   CRY_E_MALFORMED},
        DamageCase{"upper_case_key_check",
                   [](const std::string &s) { return "CRY1:ABCDEF0123456789" + s.substr(21); },
                   CRY_E_MALFORMED},
        DamageCase{"missing_separator", [](const std::string &s) { return replaceAt(s, 21, '.'); },
                   CRY_E_MALFORMED},
        DamageCase{"character_outside_base64",
                   [](const std::string &s) { return replaceAt(s, 30, '*'); }, CRY_E_MALFORMED},
        DamageCase{"padding_inside", [](const std::string &s) { return replaceAt(s, 30, '='); },
                   CRY_E_MALFORMED},
        DamageCase{"trailing_newline", [](const std::string &s) { return s + "\n"; },
                   CRY_E_MALFORMED},
        DamageCase{"spare_bits_set",
                   [](const std::string &s) {
                     // The last character before the padding carries two
                     // bits that decoding drops; setting one changes nothing
                     // in the bytes, so only a strict reader notices.
                     const size_t at = s.size() - 2;
                     const std::string alphabet =
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                     // 43 characters carry 258 bits for 256 bits of data. The encoder leaves the
                     // two spare bits 0, so the index is even and XOR with 1 sets the lowest of
                     // them.
                     return replaceAt(s, at, alphabet[alphabet.find(s[at]) ^ 1]);
                   },
                   CRY_E_MALFORMED},
        // Cut short.
        DamageCase{"cut_in_version", [](const std::string &s) { return s.substr(0, 3); },
                   CRY_E_TRUNCATED},
        DamageCase{"cut_in_key_check", [](const std::string &s) { return s.substr(0, 12); },
                   CRY_E_TRUNCATED},
        DamageCase{"header_only", [](const std::string &s) { return s.substr(0, 22); },
                   CRY_E_TRUNCATED},
        DamageCase{"cut_inside_a_quantum",
                   [](const std::string &s) { return s.substr(0, s.size() - 1); }, CRY_E_TRUNCATED},
        DamageCase{"too_short_for_nonce_and_tag",
                   [](const std::string &s) { return s.substr(0, 22 + 36); }, CRY_E_TRUNCATED},
        // Altered.
        DamageCase{"nonce_changed", [](const std::string &s) { return flipAt(s, 22); },
                   CRY_E_TAMPERED},
        DamageCase{"ciphertext_changed", [](const std::string &s) { return flipAt(s, 40); },
                   CRY_E_TAMPERED},
        DamageCase{"tag_changed", [](const std::string &s) { return flipAt(s, s.size() - 4); },
                   CRY_E_TAMPERED},
        DamageCase{"whole_quantum_cut",
                   [](const std::string &s) { return s.substr(0, s.size() - 4); }, CRY_E_TAMPERED},
        // Another key, as far as the text tells.
        DamageCase{"key_check_changed",
                   [](const std::string &s) { return replaceAt(s, 5, s[5] == '0' ? '1' : '0'); },
                   CRY_E_WRONG_KEY}),
    [](const auto &pinfo) { return std::string(pinfo.param.name); });

TEST_F(CryTest, TextOfAnotherKeyIsToldFromAnAlteredOne) {
  const std::string text = sealed("made with the first key");
  // Also makes the new key the current one, so the next decrypt runs under it.
  keys.useNewKey("second.key");
  EXPECT_EQ(decrypt(text).code, CRY_E_WRONG_KEY);
  TemporaryKeyFiles::use(keyPath);
  // Opening the text again under its own key shows that the refusal was about the key and not
  // about the text.
  EXPECT_EQ(decrypt(text).code, CRY_OK);
}

TEST_F(CryTest, NoCutOrChangedCharacterIsEverAccepted) {
  // 35 characters, so the payload is 12 + 35 + 16 = 63 bytes or 84 characters, without padding.
  const std::string plain = "a text of some length for the sweep";
  const std::string text = sealed(plain);
  // Starts at 1 because the empty text is malformed, not truncated. A cut at 58 leaves 36 payload
  // characters, 27 bytes, and counts as truncated; at 62 there are 30 bytes, which reach the 28 of
  // nonce and tag and count as tampered; 63 is inside a quantum and truncated again.
  for (size_t cut = 1; cut < text.size(); ++cut) {
    const int code = decrypt(text.substr(0, cut)).code;
    // A cut at a quantum boundary looks like a shorter, altered text.
    const bool boundary = cut > kHeaderLength && (cut - kHeaderLength) % 4 == 0 &&
                          (cut - kHeaderLength) / 4 * 3 >= 28;
    EXPECT_EQ(code, boundary ? CRY_E_TAMPERED : CRY_E_TRUNCATED) << "cut at " << cut;
  }
  // Starts after the header, where a change would give other codes, such as that of a wrong key
  // for a digit of the key check.
  for (size_t at = kHeaderLength; at < text.size(); ++at) {
    const int code = decrypt(flipAt(text, at)).code;
    EXPECT_TRUE(code == CRY_E_TAMPERED || code == CRY_E_MALFORMED) << "changed at " << at;
  }
  EXPECT_EQ(decrypt(text).text, plain);
}

} // namespace
