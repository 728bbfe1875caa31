// The signing layer: opens the user's certificate (through the selection and password
// dialogs), keeps it, selects a signer for the kind of signature and signs byte streams through
// the outside signing component. Failures leave it as EQSignerException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CLSignature_TLB.h"
#include "Exceptions.h"
#include "SignData.h"
#include "forms.h"

// Signer codes.
constexpr int SIGN_ERR_UNEXPECTED = -1;
constexpr int SIGN_ERR_CERT_FILE_NOT_FOUND = -101;
constexpr int SIGN_ERR_CERT_FILE_INVALID = -102;
constexpr int SIGN_ERR_BAD_PASSWORD = -103;
constexpr int SIGN_ERR_CANCELLED = -104;
constexpr int SIGN_ERR_BAD_SIGN_TARGET = -201;
constexpr int SIGN_ERR_NO_SIGNATURE = -301;
constexpr int SIGN_ERR_BAD_VERIFY_TARGET = -302;
constexpr int SIGN_ERR_VERIFY_FAILED = -303;
constexpr int SIGN_ERR_CERT_VERIFY_FAILED = -304;
constexpr int SIGN_ERR_NO_SIGN_KIND = -901;
constexpr int SIGN_ERR_NO_VERIFY_KIND = -902;

// The message of a signer code from the library's string table; empty for any other code.
std::string SignerCodeMessage(int Code);

class EQSignerException : public EOleException {
 public:
  EQSignerException(std::string Message, HRESULT ErrorCode, std::string Source,
                    std::string HelpFile, int HelpContext, int Code = 0)
      : EOleException(std::move(Message), ErrorCode, std::move(Source), std::move(HelpFile),
                      HelpContext),
        FCode(Code) {}
  // A signer exception that carries `Code` itself (OLE error code 1 marks it).
  static EQSignerException CreateCode(int Code);
  std::string ClassName() const override { return "EQSignerException"; }

  // The signer code: its own when it carries one, else the component's HRESULT mapped.
  int Code() const;
  virtual std::string CodeMessage() const;

 private:
  int FCode;
};

// Raised when a variant does not hold what a conversion needs (a component answer that is no
// byte array).
class EVariantTypeCastError : public Exception {
 public:
  using Exception::Exception;
  std::string ClassName() const override { return "EVariantTypeCastError"; }
};

// A byte-array variant (VT_ARRAY | VT_UI1, bounds 0 .. size-1) of the whole stream, or an
// empty variant for an empty stream. The caller clears it.
VARIANT StreamToByteArray(TMemoryStream& Stream);
// Writes every byte of the array, whatever its lower bound, at the stream's position.
void ByteArrayToStream(const VARIANT& Data, TMemoryStream& Stream);
// The local time as "yyyymmddhhmmss" and the milliseconds with at least two digits.
std::string MakeDefaultSignatureId();

// A FILETIME given as its two halves, as a date value, without any time-zone shift.
DATE FileTimeHalvesToDate(LONG Low, LONG High);

class TQCertificate : public vcl::TComponent {
 public:
  TQCertificate(vcl::TComponent* Owner, CLICertificateInfo2* CertInfo);
  std::string ClassName() const override { return "TQCertificate"; }

  std::string GetSubjectName();
  std::string GetIssuerName();
  std::string GetSerialNumber();
  DATE GetNotBefore();
  DATE GetNotAfter();
  bool IsValid();

 private:
  TCLCCertificateInfo* FCertInfo;  // owned by this certificate's owner
};

class TQSigner {
 public:
  explicit TQSigner(TCLCXtxSigner* Signer) : FSigner(Signer) {}
  virtual ~TQSigner() = default;
  virtual void SignFile(const std::string& Path1, const std::string& Path2,
                        const std::string& SignatureId) = 0;
  virtual void SignStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Option,
                          const std::string& SignatureId) = 0;

 protected:
  TCLCXtxSigner* FSigner;  // the signature context's, not owned
};

// Ordinary signature.
class TQXtxSinger : public TQSigner {
 public:
  using TQSigner::TQSigner;
  void SignFile(const std::string& Path1, const std::string& Path2,
                const std::string& SignatureId) override;
  void SignStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Option,
                  const std::string& SignatureId) override;
};

// Certificate registration; the registration kind is 1 (new) or 2 (old).
class TQCertRegistSigner : public TQSigner {
 public:
  TQCertRegistSigner(TCLCXtxSigner* Signer, int Kind) : TQSigner(Signer), FKind(Kind) {}
  void SignFile(const std::string& Path1, const std::string& Path2,
                const std::string& SignatureId) override;
  void SignStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Option,
                  const std::string& SignatureId) override;

 private:
  int FKind;
};

class TQCertNewRegistSigner : public TQCertRegistSigner {
 public:
  explicit TQCertNewRegistSigner(TCLCXtxSigner* Signer) : TQCertRegistSigner(Signer, 1) {}
};

class TQCertOldRegistSigner : public TQCertRegistSigner {
 public:
  explicit TQCertOldRegistSigner(TCLCXtxSigner* Signer) : TQCertRegistSigner(Signer, 2) {}
};

// Attorney signature.
class TQAttorneySigner : public TQSigner {
 public:
  using TQSigner::TQSigner;
  void SignFile(const std::string& Path1, const std::string& Path2,
                const std::string& SignatureId) override;
  void SignStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Option,
                  const std::string& SignatureId) override;
};

class TQSignature : public vcl::TComponent {
 public:
  explicit TQSignature(vcl::TComponent* Owner);
  ~TQSignature() override;
  std::string ClassName() const override { return "TQSignature"; }

  std::string BuildProviderList(int SignType);
  void SelectCertificate(const std::string& FileName, const std::string& Password, int SignType);
  void SetSignerKind(uint8_t Kind);
  void SignStream(TMemoryStream& Source, TMemoryStream& Dest, const std::string& Option);

  TQCertificate* Certificate() const { return FCertificate; }
  TQSigner* Signer() const { return FSignerObj.get(); }
  uint8_t SignerKind() const { return FSignerKind; }

  std::string SignatureId;
  std::string SelectDialogCaption;
  std::string PasswordDialogCaption;

 private:
  void OpenCertificate(const std::string& FileName, const std::string& Password, int SignType);

  TCLCXtxSigner* FSigner;
  TQCertificate* FCertificate = nullptr;
  std::unique_ptr<TQSigner> FSignerObj;
  uint8_t FSignerKind = 0;
};
