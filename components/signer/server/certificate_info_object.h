// The certificate-information object that an open hands back: a snapshot of the certificate's
// details; whether it is valid is judged at each question.
#pragma once

#include <atomic>

#include "certificate_details.h"
#include "signer_interfaces.h"

namespace signer_com {

// Implements CLICertificateInfo2 over its own copy of the certificate details taken at creation.
// Each object is reached only through the pointer that Create returns, and it lives until refs_
// falls to zero.
class CertificateInfoObject final
    : public plat::DispatchImpl<CertificateInfoObject, CLICertificateInfo2> {
 public:
  // A new object with one reference, owned by the caller.
  static CLICertificateInfo2* Create(const signer::CertificateDetails& details);
  static const plat::DispTable& DispatchTable();

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(Get_SerialNumber)(BSTR* value) override;
  STDMETHOD(Get_IssuerName)(BSTR* value) override;
  STDMETHOD(Get_SubjectName)(BSTR* value) override;
  // Each time is given as two LONG halves (Low and High), since a getter of this interface returns
  // one 32-bit LONG.
  STDMETHOD(Get_NotBeforeLow)(LONG* value) override;
  STDMETHOD(Get_NotBeforeHigh)(LONG* value) override;
  STDMETHOD(Get_NotAfterLow)(LONG* value) override;
  STDMETHOD(Get_NotAfterHigh)(LONG* value) override;
  STDMETHOD(Get_IsValid)(VARIANT* value) override;

// Fills each reserved slot of CLICertificateInfo2 with a member that answers E_NOTIMPL. The
// numbers must match the interface's Reserved members exactly: one left out keeps the class
// abstract.
#define SIGNER_NOT_OFFERED(n) \
  STDMETHOD(Reserved##n)() override { return E_NOTIMPL; }
  SIGNER_NOT_OFFERED(7) SIGNER_NOT_OFFERED(8) SIGNER_NOT_OFFERED(10) SIGNER_NOT_OFFERED(11)
  SIGNER_NOT_OFFERED(12) SIGNER_NOT_OFFERED(14) SIGNER_NOT_OFFERED(15) SIGNER_NOT_OFFERED(16)
  SIGNER_NOT_OFFERED(17) SIGNER_NOT_OFFERED(18) SIGNER_NOT_OFFERED(20) SIGNER_NOT_OFFERED(21)
  SIGNER_NOT_OFFERED(22) SIGNER_NOT_OFFERED(23) SIGNER_NOT_OFFERED(26) SIGNER_NOT_OFFERED(27)
  SIGNER_NOT_OFFERED(28) SIGNER_NOT_OFFERED(29) SIGNER_NOT_OFFERED(30) SIGNER_NOT_OFFERED(33)
  SIGNER_NOT_OFFERED(34) SIGNER_NOT_OFFERED(35) SIGNER_NOT_OFFERED(36)
#undef SIGNER_NOT_OFFERED

 private:
  // Private, so construction goes through Create and every object starts with the one reference
  // Create hands out.
  explicit CertificateInfoObject(const signer::CertificateDetails& details);
  // Private, so only Release can end the object; it cannot live on the stack or be deleted by
  // callers.
  ~CertificateInfoObject();
  HRESULT GetText(const std::u16string& text, BSTR* value);
  HRESULT GetHalf(uint32_t half, LONG* value);

  std::atomic<ULONG> refs_{1};
  // Held by value, so later changes to the caller's details never reach this object.
  signer::CertificateDetails details_;
};

}  // namespace signer_com
