/*
 * Turns an OpenSSL certificate into the texts and times the component reports. Names are printed
 * by OpenSSL as UTF-8 with the most specific part first, then widened to UTF-16 by a local
 * decoder. The serial number becomes hexadecimal, and each validity time becomes FILETIME ticks in
 * UTC. IsWithinValidity and NowAsFiletime compare and produce ticks on that same scale.
 */
#include "certificate_details.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <ctime>
#include <memory>

#include "signer_failure.h"
#include "windows.h"

namespace signer {
namespace {

// Seconds from the FILETIME epoch (1601-01-01) to the UNIX epoch (1970-01-01).
constexpr int64_t kUnixToFiletimeSeconds = 11644473600LL;

// UTF-8 as OpenSSL prints names, to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // Takes the sequence length from the lead byte. For example, C3 has top bits 110, so extra is
    // 1. A stray continuation byte gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // Requires every continuation byte to lie inside the string. Because ok is then false for -1,
    // the kMin[extra] lookup below is never reached with a negative index.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      // For C3 A9: cp starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (such as C0 80 for 0), values past U+10FFFF and surrogate code
    // points.
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only the lead byte is skipped, so each byte of a broken sequence gives its own U+FFFD.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Names read as Windows shows them ("CN=Name, O=Org, C=JP"), with their characters kept as
// UTF-8 rather than escaped, so that Japanese names survive.
std::u16string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio) throw SignerFailure(kFail, "Out of memory.");
  // DN_REV puts the most specific part first, SEP_CPLUS_SPC separates parts with ", ", and FN_SN
  // uses short names such as CN. Removing ESC_MSB lets bytes at or above 0x80 through unescaped.
  unsigned long flags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_SN |
                        (ASN1_STRFLGS_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  X509_NAME_print_ex(bio.get(), name, 0, flags);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  // Memory BIO data is not NUL-terminated, so its length bounds the copy.
  return Utf16FromUtf8(std::string(data ? data : "", static_cast<size_t>(len > 0 ? len : 0)));
}

std::u16string SerialText(const ASN1_INTEGER* serial) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(ASN1_INTEGER_to_BN(serial, nullptr), BN_free);
  if (!bn) return {};
  char* hex = BN_bn2hex(bn.get());
  if (!hex) return {};
  std::string text(hex);
  OPENSSL_free(hex);
  // The hex text is ASCII, so widening it byte by byte keeps each character.
  return std::u16string(text.begin(), text.end());
}

uint64_t TimeTicks(const ASN1_TIME* t) {
  struct tm tm {};
  // A missing or unparsable time gives 0. A notAfter of 0 then fails IsWithinValidity for any
  // later now.
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  // timegm reads tm as UTC, which is the zone ASN1_TIME_to_tm fills it in.
  return FiletimeFromUnix(static_cast<int64_t>(timegm(&tm)));
}

}  // namespace

uint64_t FiletimeFromUnix(int64_t seconds) {
  // Unix 0 gives 11644473600 × 10^7 = 116444736000000000 ticks.
  return static_cast<uint64_t>(seconds + kUnixToFiletimeSeconds) * 10000000ULL;
}

CertificateDetails DescribeCertificate(X509* cert) {
  CertificateDetails d;
  d.subject = NameText(X509_get_subject_name(cert));
  d.issuer = NameText(X509_get_issuer_name(cert));
  d.serial = SerialText(X509_get0_serialNumber(cert));
  d.not_before = TimeTicks(X509_get0_notBefore(cert));
  d.not_after = TimeTicks(X509_get0_notAfter(cert));
  return d;
}

bool IsWithinValidity(const CertificateDetails& details, uint64_t now) {
  return details.not_before <= now && now <= details.not_after;
}

uint64_t NowAsFiletime() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  // Joins the two 32-bit halves into one tick count.
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace signer
