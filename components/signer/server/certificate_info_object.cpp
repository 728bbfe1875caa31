/*
 * A COM object that keeps its own copy of a certificate's details and exposes them as read-only
 * properties through an IDispatch table. Each live object holds a module lock from its constructor
 * to its destructor, and it deletes itself when its reference count reaches zero. The two times
 * are each split into a low and a high 32-bit half, because every property is a single LONG.
 * IsValid is worked out when it is asked, not when the object is made.
 */
#include "certificate_info_object.h"

#include <new>

#include "com_support.h"

namespace signer_com {

CertificateInfoObject::CertificateInfoObject(const signer::CertificateDetails& details)
    : details_(details) {
  Module().Lock();
}

CertificateInfoObject::~CertificateInfoObject() { Module().Unlock(); }

// On allocation failure this returns null instead of throwing, so callers must check the result.
CLICertificateInfo2* CertificateInfoObject::Create(const signer::CertificateDetails& details) {
  return new (std::nothrow) CertificateInfoObject(details);
}

const plat::DispTable& CertificateInfoObject::DispatchTable() {
  using C = CertificateInfoObject;
  // The table is built once and shared by all objects; each getter is bound to its name and a
  // fixed dispatch ID from 1 to 8.
  static const plat::DispMember members[] = {
      plat::DispGet<C, &C::Get_SerialNumber>("SerialNumber", 1),
      plat::DispGet<C, &C::Get_IssuerName>("IssuerName", 2),
      plat::DispGet<C, &C::Get_SubjectName>("SubjectName", 3),
      plat::DispGet<C, &C::Get_NotBeforeLow>("NotBeforeLow", 4),
      plat::DispGet<C, &C::Get_NotBeforeHigh>("NotBeforeHigh", 5),
      plat::DispGet<C, &C::Get_NotAfterLow>("NotAfterLow", 6),
      plat::DispGet<C, &C::Get_NotAfterHigh>("NotAfterHigh", 7),
      plat::DispGet<C, &C::Get_IsValid>("IsValid", 8),
  };
  static const plat::DispTable table{members, sizeof(members) / sizeof(members[0])};
  return table;
}

HRESULT CertificateInfoObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // One interface pointer answers all three IIDs. Any other IID returns E_NOINTERFACE and leaves
  // *object null.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, IID_CLICertificateInfo2)) {
    *object = static_cast<CLICertificateInfo2*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CertificateInfoObject::AddRef() { return ++refs_; }

ULONG CertificateInfoObject::Release() {
  // Nothing may touch the object after the count reaches zero, because it has already deleted
  // itself.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CertificateInfoObject::GetText(const std::u16string& text, BSTR* value) {
  if (!value) return E_POINTER;
  *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // For empty text a null BSTR still counts as success; a null result for non-empty text means the
  // allocation failed.
  return *value || text.empty() ? S_OK : E_OUTOFMEMORY;
}

HRESULT CertificateInfoObject::GetHalf(uint32_t half, LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(half);
  return S_OK;
}

HRESULT CertificateInfoObject::Get_SerialNumber(BSTR* value) {
  return GetText(details_.serial, value);
}
HRESULT CertificateInfoObject::Get_IssuerName(BSTR* value) {
  return GetText(details_.issuer, value);
}
HRESULT CertificateInfoObject::Get_SubjectName(BSTR* value) {
  return GetText(details_.subject, value);
}
HRESULT CertificateInfoObject::Get_NotBeforeLow(LONG* value) {
  return GetHalf(signer::LowHalf(details_.not_before), value);
}
HRESULT CertificateInfoObject::Get_NotBeforeHigh(LONG* value) {
  return GetHalf(signer::HighHalf(details_.not_before), value);
}
HRESULT CertificateInfoObject::Get_NotAfterLow(LONG* value) {
  return GetHalf(signer::LowHalf(details_.not_after), value);
}
HRESULT CertificateInfoObject::Get_NotAfterHigh(LONG* value) {
  return GetHalf(signer::HighHalf(details_.not_after), value);
}

HRESULT CertificateInfoObject::Get_IsValid(VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  value->vt = VT_BOOL;
  // The current time is read on every call, so the same object can answer differently over its
  // life.
  value->boolVal = signer::IsWithinValidity(details_, signer::NowAsFiletime()) ? VARIANT_TRUE
                                                                                 : VARIANT_FALSE;
  return S_OK;
}

}  // namespace signer_com
