// The outside signing component as this library imports it: its class and interface
// identifiers, the two interfaces with their function tables, and the wrappers through which
// the signing layer calls them (a failing call raises EOleException with the component's error
// information).
#pragma once

#include <string>

#include "Exceptions.h"
#include "forms.h"
#include "ole.h"

// {AA8655A7-73CC-4567-8263-4BFAAACC0A24}
inline constexpr CLSID CLSID_CLCXtxSigner = {
    0xAA8655A7, 0x73CC, 0x4567, {0x82, 0x63, 0x4B, 0xFA, 0xAA, 0xCC, 0x0A, 0x24}};
// {75EC12D2-2823-4AFE-A57D-A8BE44EF698E}
inline constexpr CLSID CLSID_CLCCertificateInfo = {
    0x75EC12D2, 0x2823, 0x4AFE, {0xA5, 0x7D, 0xA8, 0xBE, 0x44, 0xEF, 0x69, 0x8E}};
// {5B2E864E-D8CC-49ED-9E6A-83643086F3B3}
inline constexpr IID IID_CLISignature2 = {
    0x5B2E864E, 0xD8CC, 0x49ED, {0x9E, 0x6A, 0x83, 0x64, 0x30, 0x86, 0xF3, 0xB3}};
// {C1667B6D-5A57-41C7-93FF-8E465FAA2E1D}
inline constexpr IID IID_CLICertificateInfo2 = {
    0xC1667B6D, 0x5A57, 0x41C7, {0x93, 0xFF, 0x8E, 0x46, 0x5F, 0xAA, 0x2E, 0x1D}};

// Members this library does not call keep their places in the tables as Unused slots.
struct CLICertificateInfo2 : IDispatch {
  STDMETHOD(Unused7)() = 0;
  STDMETHOD(Unused8)() = 0;
  STDMETHOD(Get_SerialNumber)(BSTR* Value) = 0;  // 9
  STDMETHOD(Unused10)() = 0;
  STDMETHOD(Unused11)() = 0;
  STDMETHOD(Unused12)() = 0;
  STDMETHOD(Get_IssuerName)(BSTR* Value) = 0;  // 13
  STDMETHOD(Unused14)() = 0;
  STDMETHOD(Unused15)() = 0;
  STDMETHOD(Unused16)() = 0;
  STDMETHOD(Unused17)() = 0;
  STDMETHOD(Unused18)() = 0;
  STDMETHOD(Get_SubjectName)(BSTR* Value) = 0;  // 19
  STDMETHOD(Unused20)() = 0;
  STDMETHOD(Unused21)() = 0;
  STDMETHOD(Unused22)() = 0;
  STDMETHOD(Unused23)() = 0;
  STDMETHOD(Get_NotBeforeLow)(LONG* Value) = 0;   // 24
  STDMETHOD(Get_NotBeforeHigh)(LONG* Value) = 0;  // 25
  STDMETHOD(Unused26)() = 0;
  STDMETHOD(Unused27)() = 0;
  STDMETHOD(Unused28)() = 0;
  STDMETHOD(Unused29)() = 0;
  STDMETHOD(Unused30)() = 0;
  STDMETHOD(Get_NotAfterLow)(LONG* Value) = 0;   // 31
  STDMETHOD(Get_NotAfterHigh)(LONG* Value) = 0;  // 32
  STDMETHOD(Unused33)() = 0;
  STDMETHOD(Unused34)() = 0;
  STDMETHOD(Unused35)() = 0;
  STDMETHOD(Unused36)() = 0;
  STDMETHOD(Get_IsValid)(VARIANT* Value) = 0;  // 37
};

struct CLISignature2 : IDispatch {
  STDMETHOD(OpenCertificateFile)(BSTR FileName, BSTR Password,
                                 CLICertificateInfo2** CertInfo) = 0;  // 7
  STDMETHOD(OpenCertificateCsp)(BSTR ProviderName, VARIANT Reserved,
                                CLICertificateInfo2** CertInfo) = 0;  // 8
  STDMETHOD(SignCertRegistFile)(BSTR SrcFile, BSTR DstFile, LONG Kind, BSTR Option,
                                BSTR SignatureId) = 0;                                   // 9
  STDMETHOD(SignXtxFile)(BSTR SrcFile, BSTR DstFile, BSTR Option, BSTR SignatureId) = 0;  // 10
  STDMETHOD(SignAttorneyFile)(BSTR SrcFile, BSTR DstFile, BSTR Option,
                              BSTR SignatureId) = 0;  // 11
  STDMETHOD(Unused12)() = 0;
  STDMETHOD(Unused13)() = 0;
  STDMETHOD(Unused14)() = 0;
  STDMETHOD(Unused15)() = 0;
  STDMETHOD(Unused16)() = 0;
  STDMETHOD(Unused17)() = 0;
  STDMETHOD(Unused18)() = 0;
  STDMETHOD(Unused19)() = 0;
  STDMETHOD(Unused20)() = 0;
  STDMETHOD(Unused21)() = 0;
  STDMETHOD(Unused22)() = 0;
  STDMETHOD(Unused23)() = 0;
  STDMETHOD(Unused24)() = 0;
  STDMETHOD(Unused25)() = 0;
  STDMETHOD(SignCertRegistData)(VARIANT Data, VARIANT* SignedData, LONG Kind, BSTR Option,
                                BSTR SignatureId) = 0;  // 26
  STDMETHOD(SignXtxData)(VARIANT Data, VARIANT* SignedData, BSTR Option,
                         BSTR SignatureId) = 0;  // 27
  STDMETHOD(SignAttorneyData)(VARIANT Data, VARIANT* SignedData, BSTR Option,
                              BSTR SignatureId) = 0;  // 28
};

// Raises EOleException for a failing HRESULT, with the thread's error information.
void OleCheck(HRESULT Result);

// The signer class: connects on its first call, to the running instance when the running
// object table has one, else to a new one.
class TCLCXtxSigner : public vcl::TComponent {
 public:
  explicit TCLCXtxSigner(vcl::TComponent* Owner) : vcl::TComponent(Owner) {}
  ~TCLCXtxSigner() override;
  std::string ClassName() const override { return "TCLCXtxSigner"; }

  void Connect();
  void Disconnect();
  CLISignature2* DefaultInterface();

  // Each returns a new reference the caller owns.
  CLICertificateInfo2* OpenCertificateFile(const std::u16string& FileName,
                                           const std::u16string& Password);
  CLICertificateInfo2* OpenCertificateCsp(const std::u16string& ProviderName);
  void SignCertRegistFile(const std::u16string& SrcFile, const std::u16string& DstFile, int Kind,
                          const std::u16string& Option, const std::u16string& SignatureId);
  void SignXtxFile(const std::u16string& SrcFile, const std::u16string& DstFile,
                   const std::u16string& Option, const std::u16string& SignatureId);
  void SignAttorneyFile(const std::u16string& SrcFile, const std::u16string& DstFile,
                        const std::u16string& Option, const std::u16string& SignatureId);
  void SignCertRegistData(const VARIANT& Data, VARIANT& SignedData, int Kind,
                          const std::u16string& Option, const std::u16string& SignatureId);
  void SignXtxData(const VARIANT& Data, VARIANT& SignedData, const std::u16string& Option,
                   const std::u16string& SignatureId);
  void SignAttorneyData(const VARIANT& Data, VARIANT& SignedData, const std::u16string& Option,
                        const std::u16string& SignatureId);

 private:
  CLISignature2* FIntf = nullptr;
};

// Certificate information handed back by the signer.
class TCLCCertificateInfo : public vcl::TComponent {
 public:
  explicit TCLCCertificateInfo(vcl::TComponent* Owner) : vcl::TComponent(Owner) {}
  ~TCLCCertificateInfo() override;
  std::string ClassName() const override { return "TCLCCertificateInfo"; }

  // Holds its own reference to `Intf`.
  void ConnectTo(CLICertificateInfo2* Intf);
  void Disconnect();
  CLICertificateInfo2* DefaultInterface();

  std::u16string SerialNumber();
  std::u16string IssuerName();
  std::u16string SubjectName();
  LONG NotBeforeLow();
  LONG NotBeforeHigh();
  LONG NotAfterLow();
  LONG NotAfterHigh();
  // The component's answer, as it gave it (the caller converts it).
  VARIANT IsValid();

 private:
  CLICertificateInfo2* FIntf = nullptr;
};
