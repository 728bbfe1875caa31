#include "credential.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "signer_failure.h"

namespace signer {
namespace {

struct P12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct AuthSafesFree {
  void operator()(STACK_OF(PKCS7)* s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
};
struct BagsFree {
  void operator()(STACK_OF(PKCS12_SAFEBAG)* s) const {
    sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
  }
};
struct PbeParamFree {
  void operator()(PBEPARAM* p) const { PBEPARAM_free(p); }
};
struct Pbe2ParamFree {
  void operator()(PBE2PARAM* p) const { PBE2PARAM_free(p); }
};
struct Pbkdf2ParamFree {
  void operator()(PBKDF2PARAM* p) const { PBKDF2PARAM_free(p); }
};

// The file names its own key-derivation iteration counts, and OpenSSL runs whatever count it
// reads, with no way to stop it: a count of 2^31-1 holds the caller for minutes before the
// password is even checked. Issuers use a few thousand at most (a million would already be
// slow), so a count beyond this one only comes from a broken or hostile file.
constexpr int64_t kMaxIterations = 10'000'000;

bool IterationsTooMany(const ASN1_INTEGER* iter) {
  int64_t n = 0;
  if (!iter) return false;  // the structures' default is a single iteration
  return ASN1_INTEGER_get_int64(&n, iter) != 1 || n > kMaxIterations;
}

// The iteration count of a password-based encryption, as OpenSSL will read it: PKCS#12 and
// PKCS#5 v1 schemes carry it directly, PKCS#5 v2 in its PBKDF2 key function. Parameters that
// cannot be read are left to the decryption to refuse.
bool EncryptionTooCostly(const X509_ALGOR* alg) {
  if (!alg) return false;
  const ASN1_OBJECT* oid = nullptr;
  int ptype = 0;
  const void* pval = nullptr;
  X509_ALGOR_get0(&oid, &ptype, &pval, alg);
  if (ptype != V_ASN1_SEQUENCE) return false;
  const ASN1_TYPE* param = alg->parameter;
  if (OBJ_obj2nid(oid) != NID_pbes2) {
    std::unique_ptr<PBEPARAM, PbeParamFree> pbe(static_cast<PBEPARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), param)));
    return pbe && IterationsTooMany(pbe->iter);
  }
  std::unique_ptr<PBE2PARAM, Pbe2ParamFree> pbe2(static_cast<PBE2PARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), param)));
  if (!pbe2 || !pbe2->keyfunc || OBJ_obj2nid(pbe2->keyfunc->algorithm) != NID_id_pbkdf2)
    return false;
  std::unique_ptr<PBKDF2PARAM, Pbkdf2ParamFree> kdf(static_cast<PBKDF2PARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)));
  return kdf && IterationsTooMany(kdf->iter);
}

bool BagsTooCostly(const STACK_OF(PKCS12_SAFEBAG)* bags) {
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
      case NID_pkcs8ShroudedKeyBag: {
        const X509_ALGOR* alg = nullptr;
        X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(bag), &alg, nullptr);
        if (EncryptionTooCostly(alg)) return true;
        break;
      }
      case NID_safeContentsBag:
        if (BagsTooCostly(PKCS12_SAFEBAG_get0_safes(bag))) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// Every iteration count that can be read without deriving a key: the MAC's, that of each
// encrypted part, and that of each key bag not inside an encrypted part.
bool DerivationTooCostly(const PKCS12* p12) {
  const ASN1_INTEGER* mac_iter = nullptr;
  if (PKCS12_mac_present(p12)) {
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &mac_iter, p12);
    if (IterationsTooMany(mac_iter)) return true;
  }
  std::unique_ptr<STACK_OF(PKCS7), AuthSafesFree> safes(PKCS12_unpack_authsafes(p12));
  for (int i = 0; safes && i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* part = sk_PKCS7_value(safes.get(), i);
    if (PKCS7_type_is_encrypted(part)) {
      if (part->d.encrypted && part->d.encrypted->enc_data &&
          EncryptionTooCostly(part->d.encrypted->enc_data->algorithm))
        return true;
    } else if (PKCS7_type_is_data(part)) {
      std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), BagsFree> bags(PKCS12_unpack_p7data(part));
      if (bags && BagsTooCostly(bags.get())) return true;
    }
  }
  return false;
}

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
  // Only the structure at the start is read. Bytes after it (a newline that an editor or a
  // mail program added, padding) are ignored: users' stored files carry them, and everything
  // that is used and checked (certificate, key, MAC) lies inside the structure.
  if (!p12) throw SignerFailure(kCertFileInvalid, "The file is not a PKCS#12 certificate file.");
  if (DerivationTooCostly(p12.get()))
    throw SignerFailure(kCertFileInvalid,
                        "The certificate file asks for an unreasonable number of key derivation "
                        "rounds.");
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
  // The size is checked before anything is read, and the read still stops past the bound in
  // case the file grows meanwhile.
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxCertificateFileBytes)
    throw SignerFailure(kCertFileInvalid, "The file is too large to be a certificate file: " + path);
  std::vector<unsigned char> der;
  if (!ec) der.reserve(static_cast<size_t>(size));
  char chunk[16384];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    der.insert(der.end(), chunk, chunk + in.gcount());
    if (der.size() > kMaxCertificateFileBytes)
      throw SignerFailure(kCertFileInvalid,
                          "The file is too large to be a certificate file: " + path);
  }
  if (in.bad())
    throw SignerFailure(kCertFileNotFound, "The certificate file could not be read: " + path);
  return OpenPkcs12Bytes(der, password, kBadPassword);
}

}  // namespace signer
