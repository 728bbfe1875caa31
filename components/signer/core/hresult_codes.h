// The HRESULTs the signing component answers with. The library that calls us maps the first
// three to its own codes, so they must stay exactly these values.
#pragma once

#include <cstdint>

namespace signer {

using Hresult = int32_t;

inline constexpr Hresult kOk = 0;
// The certificate file is not there (or cannot be read).
inline constexpr Hresult kCertFileNotFound = static_cast<Hresult>(0x800703EEu);
// The file is there but is no PKCS#12 structure.
inline constexpr Hresult kCertFileInvalid = static_cast<Hresult>(0x80092009u);
// The password does not open the PKCS#12 file.
inline constexpr Hresult kBadPassword = static_cast<Hresult>(0x80070056u);
// Data that cannot be signed (not well-formed XML), or a bad argument.
inline constexpr Hresult kInvalidArg = static_cast<Hresult>(0x80070057u);
// The person closed the PIN question without an answer.
inline constexpr Hresult kCancelled = static_cast<Hresult>(0x800704C7u);
// No card (software token) is registered under the provider name.
inline constexpr Hresult kNoCard = static_cast<Hresult>(0x8010000Cu);
// The PIN does not open the card.
inline constexpr Hresult kWrongPin = static_cast<Hresult>(0x8010006Bu);
// Signing before any certificate was opened.
inline constexpr Hresult kNoCertificate = static_cast<Hresult>(0x8009200Bu);
// A file of the file forms could not be read or written.
inline constexpr Hresult kFileNotFound = static_cast<Hresult>(0x80070002u);
inline constexpr Hresult kWriteFault = static_cast<Hresult>(0x8007001Du);
// Anything else that went wrong inside (out of memory, the XML library failing).
inline constexpr Hresult kFail = static_cast<Hresult>(0x80004005u);

}  // namespace signer
