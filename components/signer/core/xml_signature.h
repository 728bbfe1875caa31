// Enveloped XML signatures: RSA with SHA-256 over the whole document, the signing certificate
// in KeyInfo, so that any XML signature verifier that trusts the issuer accepts the result.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "credential.h"

namespace signer {

// Signs `xml` and returns the same document with a ds:Signature appended to its root element.
// `signature_id` becomes the Signature's Id attribute (none when empty). Data that is not a
// well-formed XML document is refused with kInvalidArg.
std::vector<unsigned char> SignXmlEnveloped(const Credential& credential,
                                            std::span<const unsigned char> xml,
                                            const std::string& signature_id);

}  // namespace signer
