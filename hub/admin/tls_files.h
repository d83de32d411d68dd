/*
 * The certificate and key of monhub serve --tls-cert/--tls-key, read and
 * checked before the server starts, so that a file it cannot use is named
 * with the reason rather than found unusable by the TLS library without
 * one.
 */
#ifndef MONHUB_TLS_FILES_H
#define MONHUB_TLS_FILES_H

#include <string>

namespace monhub {

struct TlsFiles {
  std::string certificatePem; // the certificate (chain) as read
  std::string keyPem;
};

// Reads both files and checks that the first certificate of certificatePath
// is PEM, valid now (not expired, not valid only later), and that the key of
// keyPath is an unencrypted PEM private key that belongs to it.  Throws
// std::runtime_error naming the file and the reason (the system's for a file
// that cannot be read, OpenSSL's for one that cannot be used).
TlsFiles readTlsFiles(const std::string &certificatePath, const std::string &keyPath);

} // namespace monhub

#endif
