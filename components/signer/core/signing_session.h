// One signer instance's state: the certificate it opened last, and the signing operations
// that use it. The COM face of the component is a thin shell around this class.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "certificate_details.h"
#include "credential.h"
#include "token_store.h"
#include "xml_signature.h"

namespace signer {

class SigningSession {
 public:
  SigningSession(TokenLocator locate, PinPrompt ask_pin)
      : locate_(std::move(locate)), ask_pin_(std::move(ask_pin)) {}

  // Each open forgets the certificate opened before, also when it fails: a signature is only
  // ever made with the certificate of the last successful open.
  CertificateDetails OpenCertificateFile(const std::string& path, std::string_view password);
  CertificateDetails OpenCertificateCsp(const std::string& provider);

  bool HasCertificate() const { return current_ != nullptr; }

  // Enveloped signatures of an XML document (kInvalidArg for anything else). The data forms
  // take and give back UTF-8 text, whatever encoding its declaration names; the file forms
  // read and write a file in the encoding it declares. The option text has no forms of its
  // own here and is accepted as it is; the registration kind must be 1 (new) or 2 (old).
  std::vector<unsigned char> SignXtxData(std::span<const unsigned char> data,
                                         const std::string& option, const std::string& id);
  std::vector<unsigned char> SignCertRegistData(std::span<const unsigned char> data, int kind,
                                                const std::string& option, const std::string& id);
  std::vector<unsigned char> SignAttorneyData(std::span<const unsigned char> data,
                                              const std::string& option, const std::string& id);

  // The file forms: sign the file at `source` into the file at `destination`, which is
  // replaced only once the whole signed document is written (it may be `source` itself).
  void SignXtxFile(const std::string& source, const std::string& destination,
                   const std::string& option, const std::string& id);
  void SignCertRegistFile(const std::string& source, const std::string& destination, int kind,
                          const std::string& option, const std::string& id);
  void SignAttorneyFile(const std::string& source, const std::string& destination,
                        const std::string& option, const std::string& id);

 private:
  std::vector<unsigned char> Sign(std::span<const unsigned char> data, const std::string& id,
                                  XmlBytes bytes);
  void SignFile(const std::string& source, const std::string& destination,
                const std::string& id);

  TokenLocator locate_;
  PinPrompt ask_pin_;
  std::shared_ptr<const Credential> current_;
};

}  // namespace signer
