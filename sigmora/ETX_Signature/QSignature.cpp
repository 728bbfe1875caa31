// The signing context: certificate selection through the dialogs, the current signer, and
// signing a stream with it.
#include <memory>

#include "EtxSign.h"
#include "PassDlgU.h"
#include "SyomeiDlgU.h"
#include "comobj.h"

namespace {

const char* const kSignatureCaption = "署名";

// Overwrites a secret's bytes before its storage goes back.
void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}
void Wipe(std::u16string& s) {
  volatile char16_t* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// The password as the component takes it; every copy is wiped when it goes.
class TPasswordText {
 public:
  explicit TPasswordText(std::string ansi) : FAnsi(std::move(ansi)), FWide(AnsiToWide(FAnsi)) {}
  ~TPasswordText() {
    Wipe(FAnsi);
    Wipe(FWide);
  }
  const std::u16string& Wide() const { return FWide; }

 private:
  std::string FAnsi;
  std::u16string FWide;
};

}  // namespace

TQSignature::TQSignature(vcl::TComponent* Owner)
    : vcl::TComponent(Owner), FSigner(new TCLCXtxSigner(Owner)) {
  SelectDialogCaption = kSignatureCaption;
  PasswordDialogCaption = kSignatureCaption;
}

TQSignature::~TQSignature() {
  FSignerObj.reset();
  delete FSigner;
}

std::string TQSignature::BuildProviderList(int SignType) {
  if (SignType == 7)
    return "JPKI Crypto Service Provider for Auth=公的個人認証サービス（マイナンバーカード認証用）\r\n";
  std::string list;
  list += "Microsoft Base Smart Card Crypto Provider=日税連　税理士用電子証明書（第四世代）\r\n";
  list += "JPKI Crypto Service Provider for Sign=";
  list += SignType == 8 ? "マイナンバーカード（署名用電子証明書）"
                        : "公的個人認証サービス（マイナンバーカード）";
  list += "\r\n";
  list += "TOSHIBA TARGUSYS CSP v2.0=TDB電子認証局TypeA\r\n";
  list += "NEC Secure Ware AES Cryptographic Provider=NDN　法人認証カード・AOSignサービス\r\n";
  return list;
}

void TQSignature::OpenCertificate(const std::string& FileName, const std::string& Password,
                                  int SignType) {
  std::unique_ptr<CLICertificateInfo2, void (*)(CLICertificateInfo2*)> info(
      nullptr, [](CLICertificateInfo2* p) {
        if (p) p->Release();
      });
  if (!FileName.empty()) {
    if (!Password.empty()) {
      TPasswordText password(Password);
      info.reset(FSigner->OpenCertificateFile(AnsiToWide(FileName), password.Wide()));
    } else {
      info.reset(FSigner->OpenCertificateCsp(AnsiToWide(FileName)));
    }
  } else {
    // Both dialogs go when the selection ends, however it ends.
    std::unique_ptr<TSyomeiDlgf> select(new TSyomeiDlgf(this));
    select->Caption = SelectDialogCaption;
    select->SetProviderList(BuildProviderList(SignType));
    select->SetTaxKind(0);
    select->SetSignTypeCaptions(SignType);
    // Authentication by the personal identification card shows nothing: the prepared
    // dialog (card mode, its one provider preselected when installed) is the choice.
    if (SignType != 7 && select->ShowModal() != vcl::mrOk)
      throw EQSignerException::CreateCode(SIGN_ERR_CANCELLED);
    if (select->IsICCardSelected()) {
      info.reset(FSigner->OpenCertificateCsp(AnsiToWide(select->GetSelectedProviderName())));
    } else {
      std::unique_ptr<TPassDlgf> pass(new TPassDlgf(this));
      pass->Caption = PasswordDialogCaption;
      if (pass->ShowModal() != vcl::mrOk)
        throw EQSignerException::CreateCode(SIGN_ERR_CANCELLED);
      TPasswordText password(pass->GetPassword());
      Wipe(pass->ePassWord->Text);
      // The dialog's path is UTF-8: it goes to the signer whole, never through the code page.
      info.reset(FSigner->OpenCertificateFile(plat::Utf8ToUtf16(select->GetCertFileName()),
                                              password.Wide()));
    }
  }
  FCertificate = new TQCertificate(this, info.get());
}

void TQSignature::SelectCertificate(const std::string& FileName, const std::string& Password,
                                    int SignType) {
  try {
    OpenCertificate(FileName, Password, SignType);
  } catch (const EOleException& e) {
    // Also our own cancel mark: it reaches the caller as OLE error code 1 with code 0.
    throw EQSignerException(e.Message, e.ErrorCode, e.Source, e.HelpFile, e.HelpContext);
  }
}

void TQSignature::SetSignerKind(uint8_t Kind) {
  if (Kind == FSignerKind) return;
  FSignerObj.reset();
  switch (Kind) {
    case 1: FSignerObj = std::make_unique<TQXtxSinger>(FSigner); break;
    case 2: FSignerObj = std::make_unique<TQCertNewRegistSigner>(FSigner); break;
    case 3: FSignerObj = std::make_unique<TQCertOldRegistSigner>(FSigner); break;
    case 4: FSignerObj = std::make_unique<TQAttorneySigner>(FSigner); break;
    default: break;
  }
  FSignerKind = Kind;
}

void TQSignature::SignStream(TMemoryStream& Source, TMemoryStream& Dest,
                             const std::string& Option) {
  if (!FSignerObj) throw EQSignerException::CreateCode(SIGN_ERR_NO_SIGN_KIND);
  std::string id = SignatureId.empty() ? MakeDefaultSignatureId() : SignatureId;
  try {
    FSignerObj->SignStream(Source, Dest, Option, id);
  } catch (const EOleException& e) {
    if (e.ErrorCode == E_INVALIDARG) throw EQSignerException::CreateCode(SIGN_ERR_BAD_SIGN_TARGET);
    throw EQSignerException(e.Message, e.ErrorCode, e.Source, e.HelpFile, e.HelpContext);
  }
}
