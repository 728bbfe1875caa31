#include "signing_session.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "signer_failure.h"
#include "xml_signature.h"

namespace signer {
namespace {

void CheckRegistrationKind(int kind) {
  if (kind != 1 && kind != 2)
    throw SignerFailure(kInvalidArg, "The registration kind must be 1 (new) or 2 (old).");
}

}  // namespace

CertificateDetails SigningSession::OpenCertificateFile(const std::string& path,
                                                       std::string_view password) {
  current_.reset();
  auto credential = OpenPkcs12File(path, password);
  CertificateDetails details = DescribeCertificate(credential->certificate());
  current_ = std::move(credential);
  return details;
}

CertificateDetails SigningSession::OpenCertificateCsp(const std::string& provider) {
  current_.reset();
  auto credential = OpenToken(provider, locate_, ask_pin_);
  CertificateDetails details = DescribeCertificate(credential->certificate());
  current_ = std::move(credential);
  return details;
}

std::vector<unsigned char> SigningSession::Sign(std::span<const unsigned char> data,
                                                const std::string& id) {
  if (!current_) throw SignerFailure(kNoCertificate, "No certificate has been opened.");
  return SignXmlEnveloped(*current_, data, id);
}

std::vector<unsigned char> SigningSession::SignXtxData(std::span<const unsigned char> data,
                                                       const std::string&,
                                                       const std::string& id) {
  return Sign(data, id);
}

std::vector<unsigned char> SigningSession::SignCertRegistData(std::span<const unsigned char> data,
                                                              int kind, const std::string&,
                                                              const std::string& id) {
  CheckRegistrationKind(kind);
  return Sign(data, id);
}

std::vector<unsigned char> SigningSession::SignAttorneyData(std::span<const unsigned char> data,
                                                            const std::string&,
                                                            const std::string& id) {
  return Sign(data, id);
}

void SigningSession::SignFile(const std::string& source, const std::string& destination,
                              const std::string& id) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(source, ec)) in.open(source, std::ios::binary);
  if (!in.is_open()) throw SignerFailure(kFileNotFound, "The file to sign was not found.");
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  std::vector<unsigned char> signed_xml = Sign(data, id);
  std::ofstream out(destination, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(signed_xml.data()),
            static_cast<std::streamsize>(signed_xml.size()));
  out.close();
  if (!out) throw SignerFailure(kWriteFault, "The signed file could not be written.");
}

void SigningSession::SignXtxFile(const std::string& source, const std::string& destination,
                                 const std::string&, const std::string& id) {
  SignFile(source, destination, id);
}

void SigningSession::SignCertRegistFile(const std::string& source,
                                        const std::string& destination, int kind,
                                        const std::string&, const std::string& id) {
  CheckRegistrationKind(kind);
  SignFile(source, destination, id);
}

void SigningSession::SignAttorneyFile(const std::string& source, const std::string& destination,
                                      const std::string&, const std::string& id) {
  SignFile(source, destination, id);
}

}  // namespace signer
