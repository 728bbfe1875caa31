#include "signing_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The mode a new file gets from open(..., 0666): the process's umask is read from /proc, as
// umask() itself would change it for every thread while we look.
mode_t NewFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 0600;
}

// Writes `bytes` as the file at `destination` so that the file is either the old one or the
// whole new one, never a part: the bytes go to a new file of its own folder, flushed to disk,
// which is then renamed over the destination. A full disk or a file size limit thus leaves
// the destination as it was, even when it is the very file that was signed.
void ReplaceFile(const std::string& destination, const std::vector<unsigned char>& bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(destination);
  // A link keeps pointing where it did: the file it names is the one replaced.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat old {};
  mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw SignerFailure(kWriteFault, "The signed file could not be written.");
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    throw SignerFailure(kWriteFault, "The signed file could not be written.");
  }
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
                                                const std::string& id, XmlBytes bytes) {
  if (!current_) throw SignerFailure(kNoCertificate, "No certificate has been opened.");
  return SignXmlEnveloped(*current_, data, id, bytes);
}

std::vector<unsigned char> SigningSession::SignXtxData(std::span<const unsigned char> data,
                                                       const std::string&,
                                                       const std::string& id) {
  return Sign(data, id, XmlBytes::kUtf8);
}

std::vector<unsigned char> SigningSession::SignCertRegistData(std::span<const unsigned char> data,
                                                              int kind, const std::string&,
                                                              const std::string& id) {
  CheckRegistrationKind(kind);
  return Sign(data, id, XmlBytes::kUtf8);
}

std::vector<unsigned char> SigningSession::SignAttorneyData(std::span<const unsigned char> data,
                                                            const std::string&,
                                                            const std::string& id) {
  return Sign(data, id, XmlBytes::kUtf8);
}

void SigningSession::SignFile(const std::string& source, const std::string& destination,
                              const std::string& id) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(source, ec)) in.open(source, std::ios::binary);
  if (!in.is_open()) throw SignerFailure(kFileNotFound, "The file to sign was not found.");
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  ReplaceFile(destination, Sign(data, id, XmlBytes::kAsDeclared));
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
