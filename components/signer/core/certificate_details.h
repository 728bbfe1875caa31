// What the component tells about a certificate: names, serial number and validity period.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <string>

namespace signer {

struct CertificateDetails {
  std::u16string subject;  // "CN=..., O=..., C=JP": most specific part first
  std::u16string issuer;
  std::u16string serial;   // upper-case hexadecimal, most significant byte first
  uint64_t not_before = 0;  // FILETIME ticks (100 ns since 1601-01-01), UTC
  uint64_t not_after = 0;
};

CertificateDetails DescribeCertificate(X509* cert);

// Whether `now` (FILETIME ticks, UTC) lies within the validity period, both ends included.
bool IsWithinValidity(const CertificateDetails& details, uint64_t now);

// The layer's current time as FILETIME ticks (tests may fix it with plat::SetFixedTime).
uint64_t NowAsFiletime();

// Ticks for a UNIX time in seconds, and the halves of a FILETIME.
uint64_t FiletimeFromUnix(int64_t seconds);
inline uint32_t LowHalf(uint64_t ft) { return static_cast<uint32_t>(ft & 0xFFFFFFFFu); }
inline uint32_t HighHalf(uint64_t ft) { return static_cast<uint32_t>(ft >> 32); }

}  // namespace signer
