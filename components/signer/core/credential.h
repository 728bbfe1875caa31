// A certificate with its private key, as one PKCS#12 file (or a software token) holds them.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hresult_codes.h"

namespace signer {

// No real certificate file comes near this size (a key, its certificate and a chain take a few
// KiB); a larger file is refused as invalid before it is read.
inline constexpr std::uintmax_t kMaxCertificateFileBytes = 4u << 20;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

class Credential {
 public:
  Credential(std::unique_ptr<X509, X509Free> cert, std::unique_ptr<EVP_PKEY, PkeyFree> key,
             std::vector<std::unique_ptr<X509, X509Free>> chain)
      : cert_(std::move(cert)), key_(std::move(key)), chain_(std::move(chain)) {}

  X509* certificate() const { return cert_.get(); }
  EVP_PKEY* key() const { return key_.get(); }
  // The other certificates the file carried (issuers), in file order.
  const std::vector<std::unique_ptr<X509, X509Free>>& chain() const { return chain_; }

 private:
  std::unique_ptr<X509, X509Free> cert_;
  std::unique_ptr<EVP_PKEY, PkeyFree> key_;
  std::vector<std::unique_ptr<X509, X509Free>> chain_;
};

// Opens a PKCS#12 file. Throws SignerFailure with kCertFileNotFound when the file cannot be
// read, kCertFileInvalid when it does not start with a PKCS#12 structure holding a
// certificate and its key (or is larger than kMaxCertificateFileBytes, or names a key
// derivation of more than ten million iterations), and kBadPassword when the password does
// not open it. Bytes after the structure are ignored.
std::shared_ptr<const Credential> OpenPkcs12File(const std::string& path,
                                                 std::string_view password);

// The same for bytes already in memory; `bad_password` is the HRESULT for a wrong secret
// (a card answers a wrong PIN differently from a file's wrong password).
std::shared_ptr<const Credential> OpenPkcs12Bytes(const std::vector<unsigned char>& der,
                                                  std::string_view password,
                                                  Hresult bad_password);

}  // namespace signer
