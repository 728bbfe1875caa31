// The details of the certificate that the last successful selection of a signing object chose.
#pragma once

#include <string>

#include "AutoObject.h"

// Holds plain copies of the certificate fields with no validation, so a setter can store any text
// or date, including a NotBefore later than NotAfter.
class TQrvWebSignCertificate
    : public TAutoObject<TQrvWebSignCertificate, IQrvWebSignCertificate> {
 public:
  static const IID& InterfaceId() { return IID_IQrvWebSignCertificate; }
  static const char* ProgID() { return "Sigmora.QrvWebSignCertificate"; }
  static const plat::DispTable& DispatchTable();

  STDMETHOD(get_NotAfter)(DATE* Value) override;
  STDMETHOD(put_NotAfter)(DATE Value) override;
  STDMETHOD(get_SubjectName)(BSTR* Value) override;
  STDMETHOD(put_SubjectName)(BSTR Value) override;
  STDMETHOD(get_NotBefore)(DATE* Value) override;
  STDMETHOD(put_NotBefore)(DATE Value) override;
  STDMETHOD(get_IssuerName)(BSTR* Value) override;
  STDMETHOD(put_IssuerName)(BSTR Value) override;
  STDMETHOD(get_SerialNumber)(BSTR* Value) override;
  STDMETHOD(put_SerialNumber)(BSTR Value) override;
  STDMETHOD(Clear)() override;

  // These fields are public, so code outside the interface can read and set them without the BSTR
  // conversions.
  std::u16string FSubjectName;
  std::u16string FIssuerName;
  std::u16string FSerialNumber;
  // OLE automation dates; zero is the cleared state that Clear restores.
  DATE FNotBefore = 0;
  DATE FNotAfter = 0;
};
