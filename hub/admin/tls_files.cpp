/*
 * Checking the certificate and key with OpenSSL's PEM and X.509 readers.
 * The server's TLS library reads the same texts again; what passes here is
 * what it is given.
 */
#include "tls_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace monhub {

namespace {

// The deleters let unique_ptr release OpenSSL's objects on the way out, also when refuse throws.
struct BioFree {
  void operator()(BIO *bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

// Does not return, so code after a failed check can rely on the checked condition. An empty key
// file k.pem gives "cannot use the TLS key k.pem: the file is empty".
[[noreturn]] void refuse(const char *what, const std::string &path, const std::string &why) {
  throw std::runtime_error(std::string("cannot use the ") + what + " " + path + ": " + why);
}

// The reason OpenSSL gave last, and its queue emptied.
std::string openSslReason() {
  // Peeking leaves the entry in the queue; the clearing after it keeps this error from being given
  // as the reason of a later failure.
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0)
    return "no reason given";
  const char *reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "error " + std::to_string(code);
}

// Reads in blocks of up to 16 KiB until read returns 0. A file of exactly 1 MiB passes and one
// byte more is refused, which also keeps the size within the int that memoryBio casts it to.
std::string readFile(const char *what, const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    refuse(what, path, std::strerror(errno));
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal came before any byte was read, so trying again loses nothing.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Kept because close may overwrite errno before the message is made.
      const int error = errno;
      ::close(fd);
      refuse(what, path, std::strerror(error));
    }
    if (n == 0)
      break;
    // Certificates and keys are a few KiB; a large file is a wrong one.
    if (text.size() + static_cast<std::size_t>(n) > 1024 * 1024) {
      ::close(fd);
      refuse(what, path, "larger than 1 MiB, not a PEM file");
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.empty())
    refuse(what, path, "the file is empty");
  return text;
}

// The BIO reads text in place without copying it, so the string must outlive the BIO and stay
// unchanged.
std::unique_ptr<BIO, BioFree> memoryBio(const std::string &text) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string timeText(const ASN1_TIME *time) {
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (!out || ASN1_TIME_print(out.get(), time) != 1)
    return "an unreadable date";
  char *data = nullptr;
  // data points into the BIO's own buffer, which has no terminating null: the string is made by
  // size, before out frees it.
  const long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// A key with a passphrase would have OpenSSL ask for it on the terminal;
// the server cannot, so it is refused.
int noPassphrase(char * /*buffer*/, int /*size*/, int /*rwflag*/, void * /*userdata*/) {
  // A negative length tells OpenSSL that no passphrase was obtained, so reading an encrypted key
  // fails instead of waiting.
  return -1;
}

} // namespace

TlsFiles readTlsFiles(const std::string &certificatePath, const std::string &keyPath) {
  // Braces evaluate from left to right: when neither file can be read, the certificate is the one
  // named.
  TlsFiles files{readFile("TLS certificate", certificatePath), readFile("TLS key", keyPath)};
  // Errors left in this thread's queue by earlier OpenSSL calls could otherwise show up as the
  // reason below.
  ERR_clear_error();

  auto certificateBio = memoryBio(files.certificatePem);
  // Stops after the first certificate, so the dates and the key are checked against that one.
  std::unique_ptr<X509, X509Free> certificate(
      PEM_read_bio_X509(certificateBio.get(), nullptr, noPassphrase, nullptr));
  if (!certificate)
    refuse("TLS certificate", certificatePath,
           "not a PEM certificate (OpenSSL: " + openSslReason() + ")");
  // The comparison is negative for a time that has passed and positive for one to come: a notAfter
  // of yesterday is refused here, a notBefore of tomorrow by the next check.
  if (X509_cmp_current_time(X509_get0_notAfter(certificate.get())) < 0)
    refuse("TLS certificate", certificatePath,
           std::string(X509_verify_cert_error_string(X509_V_ERR_CERT_HAS_EXPIRED)) + " (on " +
               timeText(X509_get0_notAfter(certificate.get())) + ")");
  if (X509_cmp_current_time(X509_get0_notBefore(certificate.get())) > 0)
    refuse("TLS certificate", certificatePath,
           std::string(X509_verify_cert_error_string(X509_V_ERR_CERT_NOT_YET_VALID)) +
               " (valid from " + timeText(X509_get0_notBefore(certificate.get())) + ")");

  auto keyBio = memoryBio(files.keyPem);
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassphrase, nullptr));
  if (!key)
    refuse("TLS key", keyPath,
           "not an unencrypted PEM private key (OpenSSL: " + openSslReason() + ")");
  // Each file can be valid alone and still not form a pair; this compares the key with the
  // certificate's public key.
  if (X509_check_private_key(certificate.get(), key.get()) != 1)
    refuse("TLS key", keyPath,
           "it does not belong to the certificate " + certificatePath +
               " (OpenSSL: " + openSslReason() + ")");
  return files;
}

} // namespace monhub
