/*
 * The certificate callback on GnuTLS's abstract interface.  Each handshake
 * gets copies of its own, made from the PEM texts of the pair in use, and
 * GnuTLS frees them when the handshake ends (GNUTLS_CERT_RETR_DEINIT_ALL):
 * a reload never frees what a handshake still holds.
 */
#include "tls_credentials.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace monhub {

struct TlsCredentials::Pair {
  std::string certificatePem;
  std::string keyPem;
};

namespace {

// Far more than any real chain holds.
constexpr unsigned kMostCertificates = 16;

std::atomic<TlsCredentials *> installedHolder{nullptr};

gnutls_datum_t datumOf(const std::string &text) {
  return {reinterpret_cast<unsigned char *>(const_cast<char *>(text.data())),
          static_cast<unsigned>(text.size())};
}

// The pair made into what a handshake takes; false when GnuTLS refuses it.
// On success the caller owns certificates (gnutls_malloc'd) and key.
bool load(const TlsCredentials::Pair &pair, gnutls_pcert_st *&certificates, unsigned &count,
          gnutls_privkey_t &key, std::string &why) {
  gnutls_datum_t certificateText = datumOf(pair.certificatePem);
  gnutls_datum_t keyText = datumOf(pair.keyPem);
  std::vector<gnutls_pcert_st> chain(kMostCertificates);
  count = kMostCertificates;
  int status = gnutls_pcert_list_import_x509_raw(chain.data(), &count, &certificateText,
                                                 GNUTLS_X509_FMT_PEM, 0);
  if (status < 0) {
    why = std::string("the certificate: ") + gnutls_strerror(status);
    return false;
  }
  auto dropChain = [&] {
    for (unsigned i = 0; i < count; ++i)
      gnutls_pcert_deinit(&chain[i]);
  };
  status = gnutls_privkey_init(&key);
  if (status >= 0)
    status = gnutls_privkey_import_x509_raw(key, &keyText, GNUTLS_X509_FMT_PEM, nullptr, 0);
  if (status < 0) {
    if (key != nullptr)
      gnutls_privkey_deinit(key);
    key = nullptr;
    dropChain();
    why = std::string("the key: ") + gnutls_strerror(status);
    return false;
  }
  certificates = static_cast<gnutls_pcert_st *>(gnutls_malloc(count * sizeof(gnutls_pcert_st)));
  if (certificates == nullptr) {
    gnutls_privkey_deinit(key);
    key = nullptr;
    dropChain();
    why = "out of memory";
    return false;
  }
  for (unsigned i = 0; i < count; ++i)
    certificates[i] = chain[i];
  return true;
}

// Loads and frees the pair at once: whether a handshake could use it.
void checkLoads(const TlsCredentials::Pair &pair) {
  gnutls_pcert_st *certificates = nullptr;
  unsigned count = 0;
  gnutls_privkey_t key = nullptr;
  std::string why;
  if (!load(pair, certificates, count, key, why))
    throw std::runtime_error("the TLS library cannot use " + why);
  for (unsigned i = 0; i < count; ++i)
    gnutls_pcert_deinit(&certificates[i]);
  gnutls_free(certificates);
  gnutls_privkey_deinit(key);
}

int presentCertificate(gnutls_session_t /*session*/, const gnutls_cert_retr_st * /*info*/,
                       gnutls_pcert_st **certificates, unsigned int *count,
                       gnutls_ocsp_data_st **ocsp, unsigned int *ocspCount, gnutls_privkey_t *key,
                       unsigned int *flags) {
  *ocsp = nullptr;
  *ocspCount = 0;
  TlsCredentials *holder = installedHolder.load();
  if (holder == nullptr)
    return -1; // no pair: the handshake fails
  std::string why;
  *key = nullptr;
  if (!load(*holder->current(), *certificates, *count, *key, why))
    return -1;
  *flags = GNUTLS_CERT_RETR_DEINIT_ALL;
  return 0;
}

} // namespace

TlsCredentials::TlsCredentials(const std::string &certificatePem, const std::string &keyPem) {
  auto pair = std::make_shared<const Pair>(Pair{certificatePem, keyPem});
  checkLoads(*pair);
  pair_ = std::move(pair);
}

TlsCredentials::~TlsCredentials() {
  if (installed_)
    installedHolder.store(nullptr);
}

void TlsCredentials::replace(const std::string &certificatePem, const std::string &keyPem) {
  auto pair = std::make_shared<const Pair>(Pair{certificatePem, keyPem});
  checkLoads(*pair);
  std::lock_guard<std::mutex> lock(mutex_);
  pair_ = std::move(pair);
}

void TlsCredentials::install() {
  TlsCredentials *none = nullptr;
  if (!installedHolder.compare_exchange_strong(none, this) && none != this)
    throw std::logic_error("another TLS server of this process holds the certificate callback");
  installed_ = true;
}

void *TlsCredentials::certificateCallback() {
  return reinterpret_cast<void *>(&presentCertificate);
}

std::shared_ptr<const TlsCredentials::Pair> TlsCredentials::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pair_;
}

} // namespace monhub
