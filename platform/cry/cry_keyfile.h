/*
 * The key file: where the library finds it, how it is read and checked, and
 * how a new one is made.
 *
 * A key file holds one AES-256 key as 64 hexadecimal digits, optionally
 * followed by a newline, and nothing else.  Its group and others must have
 * no access to it.  The library never has a key of its own: without a key
 * file every call that needs the key fails with CRY_E_NO_KEY.
 */
#ifndef PLATFORM_CRY_CRY_KEYFILE_H
#define PLATFORM_CRY_CRY_KEYFILE_H

#include <stddef.h>

#include <array>
#include <string>

namespace cry {

constexpr size_t kKeyBytes = 32;

// Key bytes, wiped from memory when the holder goes.
class SecretKey {
public:
  SecretKey() = default;
  SecretKey(const SecretKey &) = delete;
  SecretKey &operator=(const SecretKey &) = delete;
  ~SecretKey();

  unsigned char *data() { return m_bytes.data(); }
  const unsigned char *data() const { return m_bytes.data(); }

private:
  std::array<unsigned char, kKeyBytes> m_bytes{};
};

// The environment variable that names the key file.
extern const char kKeyFileVariable[];

// The key file's path: $CRY_KEY_FILE when set and not empty, else
// $XDG_CONFIG_HOME/moncli/cry.key when XDG_CONFIG_HOME is an absolute path,
// else $HOME/.config/moncli/cry.key.  CRY_E_NO_KEY when none of these can be
// formed, else CRY_OK.
int keyFilePath(std::string &path);

// Reads the key file at path into key.  CRY_E_NO_KEY when it cannot be
// opened, CRY_E_KEY_INVALID when it is not a regular file or its contents
// are not a key, CRY_E_KEY_EXPOSED when its group or others have any
// access to it; CRY_OK otherwise.
int readKeyFile(const std::string &path, SecretKey &key);

// The key of the default key file.
int loadDefaultKey(SecretKey &key);

// Writes a new random key into a new file at path, readable and writable by
// its owner only.  Never replaces an existing file (EEXIST).  0 on success,
// else an errno value; a half-written file is removed.
int createKeyFile(const std::string &path);

} // namespace cry

#endif
