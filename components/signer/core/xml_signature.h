// Enveloped XML signatures: RSA with SHA-256 over the whole document, the signing certificate
// in KeyInfo, so that any XML signature verifier that trusts the issuer accepts the result.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "credential.h"

namespace signer {

// How the bytes of a document are encoded.
enum class XmlBytes {
  // As its declaration says (UTF-8 without one): a document read from a file. The signed
  // document is written in that encoding.
  kAsDeclared,
  // UTF-8 whatever its declaration says: text that a program already holds as characters,
  // where the declaration names the encoding the document will be saved in. The signed
  // document is UTF-8 too and keeps the declaration as it was given.
  kUtf8,
};

// Signs `xml` and returns the same document with a ds:Signature appended to its root element.
// `signature_id` becomes the Signature's Id attribute (none when empty). Data that is not a
// well-formed XML document is refused with kInvalidArg.
std::vector<unsigned char> SignXmlEnveloped(const Credential& credential,
                                            std::span<const unsigned char> xml,
                                            const std::string& signature_id,
                                            XmlBytes bytes = XmlBytes::kAsDeclared);

}  // namespace signer
