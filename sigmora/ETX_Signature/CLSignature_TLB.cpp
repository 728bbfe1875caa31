/*
 * Wraps the outside signing component's interfaces for the signing layer. Each call turns its
 * std::u16string arguments into call-scoped BSTRs, reaches the interface through DefaultInterface
 * and hands the HRESULT to OleCheck, which raises EOleException with the thread's error
 * information. The signer wrapper connects on first use and holds one reference in FIntf. The
 * certificate wrapper holds only what ConnectTo gives it, and TakeText takes over and frees each
 * string the component returns.
 */
#include "CLSignature_TLB.h"

#include <cstdio>
#include <cstring>

#include "SignData.h"

namespace {

// A BSTR for one call; `secret` ones are overwritten before they are freed.
class TCallBstr {
 public:
  // The length is passed explicitly, so embedded null characters are kept; a failed allocation
  // raises through OleCheck.
  explicit TCallBstr(const std::u16string& text, bool secret = false)
      : FText(SysAllocStringLen(text.data(), UINT(text.size()))), FSecret(secret) {
    if (!FText) OleCheck(E_OUTOFMEMORY);
  }
  ~TCallBstr() {
    if (FSecret && FText) {
      // Writing through a volatile pointer keeps the compiler from dropping the zeroing of a
      // buffer that is about to be freed.
      volatile char16_t* p = FText;
      for (UINT i = 0, n = SysStringLen(FText); i < n; ++i) p[i] = 0;
    }
    SysFreeString(FText);
  }
  TCallBstr(const TCallBstr&) = delete;
  TCallBstr& operator=(const TCallBstr&) = delete;
  operator BSTR() const { return FText; }

 private:
  BSTR FText;
  bool FSecret;
};

std::string Ansi(BSTR text) { return WideToAnsi(BstrText(text)); }

}  // namespace

// Success codes such as S_FALSE return at once. GetErrorInfo hands over the thread's error object
// and clears it, so one failure's information is read only once.
void OleCheck(HRESULT Result) {
  if (SUCCEEDED(Result)) return;
  std::string message, source, help_file;
  DWORD help_context = 0;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR text = nullptr;
    // Each string is freed whether or not its getter succeeded; SysFreeString accepts null, and
    // text is reset before the next getter.
    if (SUCCEEDED(info->GetDescription(&text))) message = Ansi(text);
    SysFreeString(text);
    text = nullptr;
    if (SUCCEEDED(info->GetSource(&text))) source = Ansi(text);
    SysFreeString(text);
    text = nullptr;
    if (SUCCEEDED(info->GetHelpFile(&text))) help_file = Ansi(text);
    SysFreeString(text);
    info->GetHelpContext(&help_context);
    info->Release();
  }
  // Without a description, the message falls back to the HRESULT in hex; E_POINTER, for example,
  // gives "OLE error 80004003".
  if (message.empty()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "OLE error %08X", unsigned(Result));
    message = buf;
  }
  throw EOleException(message, Result, source, help_file, int(help_context));
}

// ---- TCLCXtxSigner -----------------------------------------------------------------------

TCLCXtxSigner::~TCLCXtxSigner() { Disconnect(); }

// Does nothing while connected. The IUnknown from the running object table is released before the
// QueryInterface result is checked, so no reference is left behind on failure. Otherwise a new
// instance is created in or out of process.
void TCLCXtxSigner::Connect() {
  if (FIntf) return;
  IUnknown* running = nullptr;
  if (SUCCEEDED(GetActiveObject(CLSID_CLCXtxSigner, nullptr, &running)) && running) {
    HRESULT hr = running->QueryInterface(IID_CLISignature2, reinterpret_cast<void**>(&FIntf));
    running->Release();
    OleCheck(hr);
    return;
  }
  OleCheck(CoCreateInstance(CLSID_CLCXtxSigner, nullptr,
                            CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_CLISignature2,
                            reinterpret_cast<void**>(&FIntf)));
}

// Clears FIntf after releasing, so the destructor's call after an explicit Disconnect releases
// nothing twice.
void TCLCXtxSigner::Disconnect() {
  if (FIntf) FIntf->Release();
  FIntf = nullptr;
}

// Connects on demand, so every Open and Sign call can raise from connecting as well as from the
// call itself.
CLISignature2* TCLCXtxSigner::DefaultInterface() {
  Connect();
  return FIntf;
}

// Only the password is marked secret; its BSTR is zeroed when the call returns or throws.
CLICertificateInfo2* TCLCXtxSigner::OpenCertificateFile(const std::u16string& FileName,
                                                        const std::u16string& Password) {
  TCallBstr file(FileName), password(Password, true);
  CLICertificateInfo2* info = nullptr;
  OleCheck(DefaultInterface()->OpenCertificateFile(file, password, &info));
  return info;
}

CLICertificateInfo2* TCLCXtxSigner::OpenCertificateCsp(const std::u16string& ProviderName) {
  TCallBstr provider(ProviderName);
  // The optional second argument is left out, as automation marks an omitted argument.
  VARIANT omitted;
  VariantInit(&omitted);
  omitted.vt = VT_ERROR;
  omitted.scode = DISP_E_PARAMNOTFOUND;
  CLICertificateInfo2* info = nullptr;
  OleCheck(DefaultInterface()->OpenCertificateCsp(provider, omitted, &info));
  return info;
}

void TCLCXtxSigner::SignCertRegistFile(const std::u16string& SrcFile,
                                       const std::u16string& DstFile, int Kind,
                                       const std::u16string& Option,
                                       const std::u16string& SignatureId) {
  // The BSTRs live until the method returns, so they outlast the component call.
  TCallBstr src(SrcFile), dst(DstFile), option(Option), id(SignatureId);
  OleCheck(DefaultInterface()->SignCertRegistFile(src, dst, Kind, option, id));
}

void TCLCXtxSigner::SignXtxFile(const std::u16string& SrcFile, const std::u16string& DstFile,
                                const std::u16string& Option,
                                const std::u16string& SignatureId) {
  TCallBstr src(SrcFile), dst(DstFile), option(Option), id(SignatureId);
  OleCheck(DefaultInterface()->SignXtxFile(src, dst, option, id));
}

void TCLCXtxSigner::SignAttorneyFile(const std::u16string& SrcFile,
                                     const std::u16string& DstFile,
                                     const std::u16string& Option,
                                     const std::u16string& SignatureId) {
  TCallBstr src(SrcFile), dst(DstFile), option(Option), id(SignatureId);
  OleCheck(DefaultInterface()->SignAttorneyFile(src, dst, option, id));
}

void TCLCXtxSigner::SignCertRegistData(const VARIANT& Data, VARIANT& SignedData, int Kind,
                                       const std::u16string& Option,
                                       const std::u16string& SignatureId) {
  TCallBstr option(Option), id(SignatureId);
  // SignedData is written by the component; whatever it held before is not cleared here.
  OleCheck(DefaultInterface()->SignCertRegistData(Data, &SignedData, Kind, option, id));
}

void TCLCXtxSigner::SignXtxData(const VARIANT& Data, VARIANT& SignedData,
                                const std::u16string& Option,
                                const std::u16string& SignatureId) {
  TCallBstr option(Option), id(SignatureId);
  OleCheck(DefaultInterface()->SignXtxData(Data, &SignedData, option, id));
}

void TCLCXtxSigner::SignAttorneyData(const VARIANT& Data, VARIANT& SignedData,
                                     const std::u16string& Option,
                                     const std::u16string& SignatureId) {
  TCallBstr option(Option), id(SignatureId);
  OleCheck(DefaultInterface()->SignAttorneyData(Data, &SignedData, option, id));
}

// ---- TCLCCertificateInfo -----------------------------------------------------------------

TCLCCertificateInfo::~TCLCCertificateInfo() { Disconnect(); }

// AddRef comes before Disconnect, so reconnecting to the interface already held does not drop its
// last reference first; a null Intf just disconnects.
void TCLCCertificateInfo::ConnectTo(CLICertificateInfo2* Intf) {
  if (Intf) Intf->AddRef();
  Disconnect();
  FIntf = Intf;
}

void TCLCCertificateInfo::Disconnect() {
  if (FIntf) FIntf->Release();
  FIntf = nullptr;
}

// Raises with E_POINTER until ConnectTo has supplied an interface.
CLICertificateInfo2* TCLCCertificateInfo::DefaultInterface() {
  if (!FIntf) OleCheck(E_POINTER);
  return FIntf;
}

namespace {
// Takes ownership of a BSTR from the component, so callers must not free it again.
std::u16string TakeText(BSTR text) {
  std::u16string out = BstrText(text);
  SysFreeString(text);
  return out;
}
}  // namespace

std::u16string TCLCCertificateInfo::SerialNumber() {
  BSTR v = nullptr;
  OleCheck(DefaultInterface()->Get_SerialNumber(&v));
  return TakeText(v);
}

std::u16string TCLCCertificateInfo::IssuerName() {
  BSTR v = nullptr;
  OleCheck(DefaultInterface()->Get_IssuerName(&v));
  return TakeText(v);
}

std::u16string TCLCCertificateInfo::SubjectName() {
  BSTR v = nullptr;
  OleCheck(DefaultInterface()->Get_SubjectName(&v));
  return TakeText(v);
}

// Each date comes as low and high halves of a FILETIME; FileTimeHalvesToDate joins them.
LONG TCLCCertificateInfo::NotBeforeLow() {
  LONG v = 0;
  OleCheck(DefaultInterface()->Get_NotBeforeLow(&v));
  return v;
}

LONG TCLCCertificateInfo::NotBeforeHigh() {
  LONG v = 0;
  OleCheck(DefaultInterface()->Get_NotBeforeHigh(&v));
  return v;
}

LONG TCLCCertificateInfo::NotAfterLow() {
  LONG v = 0;
  OleCheck(DefaultInterface()->Get_NotAfterLow(&v));
  return v;
}

LONG TCLCCertificateInfo::NotAfterHigh() {
  LONG v = 0;
  OleCheck(DefaultInterface()->Get_NotAfterHigh(&v));
  return v;
}

// The variant is handed back unchanged, and the caller clears it.
VARIANT TCLCCertificateInfo::IsValid() {
  VARIANT v;
  VariantInit(&v);
  OleCheck(DefaultInterface()->Get_IsValid(&v));
  return v;
}
