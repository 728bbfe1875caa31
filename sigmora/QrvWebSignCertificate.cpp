/*
 * Exposes the details of a chosen certificate (subject, issuer, serial number and the two validity
 * dates) both to scripts, through a dispatch table, and to typed callers, through the interface
 * methods. Each getter copies a field out, each setter stores the value as given, and Clear
 * empties the text fields and sets both dates to zero.
 */
#include "QrvWebSignCertificate.h"

#include "SignData.h"

using plat::DispGet;
using plat::DispMethod;
using plat::DispPut;

const plat::DispTable& TQrvWebSignCertificate::DispatchTable() {
  using T = TQrvWebSignCertificate;
  // Each getter shares its dispatch ID with its setter, and the two dates are declared as VT_DATE
  // so scripts see them as dates. The IDs do not follow member order: IssuerName is 203 and
  // NotBefore is 204.
  static const plat::DispMember kMembers[] = {
      DispGet<T, &T::get_NotAfter>("NotAfter", 201, VT_DATE),
      DispPut<T, &T::put_NotAfter>("NotAfter", 201),
      DispGet<T, &T::get_SubjectName>("SubjectName", 202),
      DispPut<T, &T::put_SubjectName>("SubjectName", 202),
      DispGet<T, &T::get_NotBefore>("NotBefore", 204, VT_DATE),
      DispPut<T, &T::put_NotBefore>("NotBefore", 204),
      DispGet<T, &T::get_IssuerName>("IssuerName", 203),
      DispPut<T, &T::put_IssuerName>("IssuerName", 203),
      DispGet<T, &T::get_SerialNumber>("SerialNumber", 205),
      DispPut<T, &T::put_SerialNumber>("SerialNumber", 205),
      DispMethod<T, &T::Clear>("Clear", 206),
  };
  static const plat::DispTable kTable = {kMembers, sizeof kMembers / sizeof kMembers[0]};
  return kTable;
}

namespace {

// Copies the field into a new BSTR of exactly its length, so embedded nulls survive. An empty
// field gives a valid empty BSTR rather than null, and a failed allocation reports E_OUTOFMEMORY.
HRESULT GetText(const std::u16string& field, BSTR* Value) {
  if (!Value) return E_POINTER;
  *Value = SysAllocStringLen(field.data(), UINT(field.size()));
  return *Value ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetDate(DATE field, DATE* Value) {
  if (!Value) return E_POINTER;
  *Value = field;
  return S_OK;
}

}  // namespace

HRESULT TQrvWebSignCertificate::get_NotAfter(DATE* Value) { return GetDate(FNotAfter, Value); }
HRESULT TQrvWebSignCertificate::put_NotAfter(DATE Value) { FNotAfter = Value; return S_OK; }
HRESULT TQrvWebSignCertificate::get_SubjectName(BSTR* Value) { return GetText(FSubjectName, Value); }
// BstrText turns a null BSTR into an empty string, so putting null clears the name.
HRESULT TQrvWebSignCertificate::put_SubjectName(BSTR Value) { FSubjectName = BstrText(Value); return S_OK; }
HRESULT TQrvWebSignCertificate::get_NotBefore(DATE* Value) { return GetDate(FNotBefore, Value); }
HRESULT TQrvWebSignCertificate::put_NotBefore(DATE Value) { FNotBefore = Value; return S_OK; }
HRESULT TQrvWebSignCertificate::get_IssuerName(BSTR* Value) { return GetText(FIssuerName, Value); }
HRESULT TQrvWebSignCertificate::put_IssuerName(BSTR Value) { FIssuerName = BstrText(Value); return S_OK; }
HRESULT TQrvWebSignCertificate::get_SerialNumber(BSTR* Value) { return GetText(FSerialNumber, Value); }
HRESULT TQrvWebSignCertificate::put_SerialNumber(BSTR Value) { FSerialNumber = BstrText(Value); return S_OK; }

HRESULT TQrvWebSignCertificate::Clear() {
  FSubjectName.clear();
  FIssuerName.clear();
  FSerialNumber.clear();
  FNotBefore = 0;
  FNotAfter = 0;
  return S_OK;
}
