// The result object of a certificate selection or a signature: error code, error text (held in
// the ANSI code page) and status.
#pragma once

#include "AutoObject.h"

class TQrvWebSignError : public TAutoObject<TQrvWebSignError, IQrvWebSignError> {
 public:
  static const IID& InterfaceId() { return IID_IQrvWebSignError; }
  static const char* ProgID() { return "Sigmora.QrvWebSignError"; }
  static const plat::DispTable& DispatchTable();

  STDMETHOD(get_ErrorCode)(LONG* Value) override;
  STDMETHOD(put_ErrorCode)(LONG Value) override;
  STDMETHOD(get_ErrorText)(BSTR* Value) override;
  STDMETHOD(put_ErrorText)(BSTR Value) override;
  STDMETHOD(get_Status)(LONG* Value) override;
  STDMETHOD(put_Status)(LONG Value) override;

  // For the signing object, which fills the result during its call.
  void SetResult(LONG Code, const std::string& Text, LONG Status) {
    FErrorCode = Code;
    FErrorText = Text;
    FStatus = Status;
  }
  LONG FErrorCode = 0;
  std::string FErrorText;
  LONG FStatus = SIGN_STATUS_NONE;
};
