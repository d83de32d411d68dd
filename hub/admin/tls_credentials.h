/*
 * The certificate and key that the hub's TLS handshakes present, held so
 * that a reload can replace them while the server runs: every handshake
 * asks for the current pair (libmicrohttpd's certificate callback), so a
 * connection opened after replace() sees the new certificate, and one
 * already open keeps the session it made with the old one.
 *
 * GnuTLS's callback carries no pointer of ours, so the holder that a
 * server serves with is the process's one in use (install()); monhub
 * serve runs one TLS server.
 */
#ifndef MONHUB_TLS_CREDENTIALS_H
#define MONHUB_TLS_CREDENTIALS_H

#include <memory>
#include <mutex>
#include <string>

namespace monhub {

class TlsCredentials {
public:
  // Throws std::runtime_error when GnuTLS cannot load the pair (the texts
  // are those readTlsFiles checked).
  TlsCredentials(const std::string &certificatePem, const std::string &keyPem);
  ~TlsCredentials();
  TlsCredentials(const TlsCredentials &) = delete;
  TlsCredentials &operator=(const TlsCredentials &) = delete;

  // Presents the new pair from the next handshake on.  Throws, keeping
  // the pair in use, when GnuTLS cannot load it.
  void replace(const std::string &certificatePem, const std::string &keyPem);

  // Makes this the holder that handshakes ask; throws std::logic_error
  // while another is installed.  The destructor uninstalls it.
  void install();

  // The function for MHD_OPTION_HTTPS_CERT_CALLBACK2, as a void pointer so
  // that this header needs no GnuTLS header.
  static void *certificateCallback();

  struct Pair; // the PEM texts of one certificate (chain) and its key

  // The pair in use, for the callback.
  std::shared_ptr<const Pair> current() const;

private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Pair> pair_;
  bool installed_ = false;
};

} // namespace monhub

#endif
