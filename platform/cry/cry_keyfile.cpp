// Locating, reading and creating the key file.
#include "cry_keyfile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "cry_status.h"

namespace cry {

const char kKeyFileVariable[] = "CRY_KEY_FILE";

namespace {

const char kDefaultRelativePath[] = "moncli/cry.key";
constexpr size_t kHexDigits = 2 * kKeyBytes;

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads up to capacity bytes, however the kernel splits them.
ssize_t readAll(int fd, char *buffer, size_t capacity) {
  size_t total = 0;
  while (total < capacity) {
    const ssize_t n = read(fd, buffer + total, capacity - total);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    total += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(total);
}

bool writeAll(int fd, const char *text, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The contents must be the 64 digits, or the digits and one newline.
int parseKey(const char *text, size_t length, SecretKey &key) {
  if (length != kHexDigits && !(length == kHexDigits + 1 && text[kHexDigits] == '\n'))
    return CRY_E_KEY_INVALID;
  for (size_t i = 0; i < kKeyBytes; ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0)
      return CRY_E_KEY_INVALID;
    key.data()[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return CRY_OK;
}

} // namespace

SecretKey::~SecretKey() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }

int keyFilePath(std::string &path) {
  const char *named = getenv(kKeyFileVariable);
  if (named != nullptr && *named != '\0') {
    path = named;
    return CRY_OK;
  }
  // A relative XDG_CONFIG_HOME is invalid by its own rules and ignored.
  const char *config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    path = std::string(config) + "/" + kDefaultRelativePath;
    return CRY_OK;
  }
  const char *home = getenv("HOME");
  if (home != nullptr && *home != '\0') {
    path = std::string(home) + "/.config/" + kDefaultRelativePath;
    return CRY_OK;
  }
  return CRY_E_NO_KEY;
}

int readKeyFile(const std::string &path, SecretKey &key) {
  // Non-blocking, so that a FIFO in the key file's place cannot hang the
  // caller; the type check below refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return CRY_E_NO_KEY;
  struct stat status;
  int result = CRY_OK;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    result = CRY_E_KEY_INVALID;
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    result = CRY_E_KEY_EXPOSED;
  } else {
    // One byte more than a valid file can hold tells an overlong file.
    char text[kHexDigits + 2];
    const ssize_t length = readAll(fd, text, sizeof text);
    result = length < 0 ? CRY_E_KEY_INVALID : parseKey(text, static_cast<size_t>(length), key);
    OPENSSL_cleanse(text, sizeof text);
  }
  close(fd);
  return result;
}

int loadDefaultKey(SecretKey &key) {
  std::string path;
  const int located = keyFilePath(path);
  return located != CRY_OK ? located : readKeyFile(path, key);
}

int createKeyFile(const std::string &path) {
  unsigned char bytes[kKeyBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    return EIO;
  static const char digits[] = "0123456789abcdef";
  char text[kHexDigits + 1];
  for (size_t i = 0; i < kKeyBytes; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0f];
  }
  text[kHexDigits] = '\n';
  OPENSSL_cleanse(bytes, sizeof bytes);

  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    OPENSSL_cleanse(text, sizeof text);
    return error;
  }
  // The umask may only have taken bits away; make the mode exact anyway.
  int error = 0;
  errno = 0;
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !writeAll(fd, text, sizeof text) || fsync(fd) != 0)
    error = errno != 0 ? errno : EIO;
  OPENSSL_cleanse(text, sizeof text);
  if (close(fd) != 0 && error == 0)
    error = errno;
  if (error != 0)
    unlink(path.c_str());
  return error;
}

} // namespace cry
