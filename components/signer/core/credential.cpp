#include "credential.h"

#include <openssl/crypto.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "signer_failure.h"

namespace signer {
namespace {

struct P12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};

// Certificate files made by older Windows tools protect their keys with RC2 or 40-bit RC4,
// which OpenSSL 3 keeps in its legacy provider. Loading it (with the default provider kept as
// a fallback) lets those files open; when it is not installed, only newer files open.
void LoadLegacyAlgorithms() {
  static std::once_flag once;
  std::call_once(once, [] { OSSL_PROVIDER_try_load(nullptr, "legacy", 1); });
}

bool MacMatches(PKCS12* p12, std::string_view password) {
  if (!PKCS12_mac_present(p12)) return true;
  // An empty password may have been applied as "no password" (NULL) or as an empty string.
  if (password.empty())
    return PKCS12_verify_mac(p12, "", 0) == 1 || PKCS12_verify_mac(p12, nullptr, 0) == 1;
  return PKCS12_verify_mac(p12, password.data(), static_cast<int>(password.size())) == 1;
}

}  // namespace

std::shared_ptr<const Credential> OpenPkcs12Bytes(const std::vector<unsigned char>& der,
                                                  std::string_view password,
                                                  Hresult bad_password) {
  LoadLegacyAlgorithms();
  const unsigned char* p = der.data();
  std::unique_ptr<PKCS12, P12Free> p12(
      der.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  if (!p12) throw SignerFailure(kCertFileInvalid, "The file is not a PKCS#12 certificate file.");
  if (!MacMatches(p12.get(), password))
    throw SignerFailure(bad_password, "The password does not open the certificate.");

  // PKCS12_parse wants a NUL-terminated password; the copy is wiped when we are done.
  std::string pass(password);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  int ok = PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, &ca);
  OPENSSL_cleanse(pass.data(), pass.size());
  std::unique_ptr<EVP_PKEY, PkeyFree> owned_key(key);
  std::unique_ptr<X509, X509Free> owned_cert(cert);
  std::vector<std::unique_ptr<X509, X509Free>> chain;
  if (ca) {
    for (int i = 0; i < sk_X509_num(ca); ++i) chain.emplace_back(sk_X509_value(ca, i));
    sk_X509_free(ca);
  }
  if (ok != 1 || !owned_key || !owned_cert)
    throw SignerFailure(kCertFileInvalid,
                        "The certificate file holds no usable certificate with its key.");
  if (X509_check_private_key(owned_cert.get(), owned_key.get()) != 1)
    throw SignerFailure(kCertFileInvalid,
                        "The key in the certificate file does not belong to its certificate.");
  return std::make_shared<const Credential>(std::move(owned_cert), std::move(owned_key),
                                            std::move(chain));
}

std::shared_ptr<const Credential> OpenPkcs12File(const std::string& path,
                                                 std::string_view password) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) throw SignerFailure(kCertFileNotFound, "The certificate file was not found: " + path);
  std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (in.bad())
    throw SignerFailure(kCertFileNotFound, "The certificate file could not be read: " + path);
  return OpenPkcs12Bytes(der, password, kBadPassword);
}

}  // namespace signer
