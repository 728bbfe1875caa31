// Type library "Sigmora" 1.0 ("Sigmora Library"): its identifiers, enumerations and the three
// dual interfaces with their members in function-table order.
#pragma once

#include "ole.h"

// OLE_COLOR is a plain 32-bit value here, the type that get_SystemColor and put_SystemColor carry.
typedef DWORD OLE_COLOR;

// These are declared extern, so each includer refers to the one definition of every identifier
// instead of getting its own copy.
extern const GUID LIBID_Sigmora;
extern const IID IID_IQrvWebSign;
extern const IID IID_IQrvWebSignError;
extern const IID IID_IQrvWebSignCertificate;
extern const CLSID CLSID_QrvWebSign;
extern const CLSID CLSID_QrvWebSignError;
extern const CLSID CLSID_QrvWebSignCertificate;
extern const GUID GUID_tagEnum_QrvWebSign_SignType;
extern const GUID GUID_Enum_SignItemStatus;
extern const GUID GUID_Enum_QrvWebSign_SignType;

// Sign types cross SetCertificate and DoSign as LONG, so these fixed numbers are what callers
// pass.
enum tagEnum_QrvWebSign_SignType {
  None = 0,
  Daihyo = 1,
  Keiri = 2,
  Zeirisi = 3,
  ZeimuDairi = 4,
  TenpuShomen = 5,
  Cert = 6,
  AuthByMynumberCard = 7,
  AuthByICCard = 8,
};
typedef tagEnum_QrvWebSign_SignType Enum_QrvWebSign_SignType;

enum Enum_SignItemStatus {
  SIGN_STATUS_NONE = 0,
  SIGN_STATUS_OK = 1,
  SIGN_STATUS_NG = 2,
  SIGN_STATUS_CANCEL = 3,
};

// Each interface's pure virtual members take the function-table slots after IDispatch's seven, in
// declaration order; reordering or inserting members moves the slots that already built clients
// call by position.
struct IQrvWebSignError : IDispatch {
  STDMETHOD(get_ErrorCode)(LONG* Value) = 0;
  STDMETHOD(put_ErrorCode)(LONG Value) = 0;
  STDMETHOD(get_ErrorText)(BSTR* Value) = 0;
  STDMETHOD(put_ErrorText)(BSTR Value) = 0;
  STDMETHOD(get_Status)(LONG* Value) = 0;
  STDMETHOD(put_Status)(LONG Value) = 0;
};

// Validity dates are automation DATE values, and the name and serial texts cross as BSTR.
struct IQrvWebSignCertificate : IDispatch {
  STDMETHOD(get_NotAfter)(DATE* Value) = 0;
  STDMETHOD(put_NotAfter)(DATE Value) = 0;
  STDMETHOD(get_SubjectName)(BSTR* Value) = 0;
  STDMETHOD(put_SubjectName)(BSTR Value) = 0;
  STDMETHOD(get_NotBefore)(DATE* Value) = 0;
  STDMETHOD(put_NotBefore)(DATE Value) = 0;
  STDMETHOD(get_IssuerName)(BSTR* Value) = 0;
  STDMETHOD(put_IssuerName)(BSTR Value) = 0;
  STDMETHOD(get_SerialNumber)(BSTR* Value) = 0;
  STDMETHOD(put_SerialNumber)(BSTR Value) = 0;
  STDMETHOD(Clear)() = 0;
};

struct IQrvWebSign : IDispatch {
  STDMETHOD(AddData)(BSTR ID, BSTR Data) = 0;
  STDMETHOD(GetData)(BSTR ID, VARIANT* Data) = 0;
  // Besides its HRESULT, this call hands back an error object through its last parameter, as
  // DoSign does.
  STDMETHOD(SetCertificate)(BSTR FileName, BSTR Password, LONG SignType,
                            IQrvWebSignError** Error) = 0;
  STDMETHOD(get_Certificate)(IQrvWebSignCertificate** Value) = 0;
  STDMETHOD(get_NozeishaID)(BSTR* Value) = 0;
  STDMETHOD(put_NozeishaID)(BSTR Value) = 0;
  STDMETHOD(get_ZeirisiID)(BSTR* Value) = 0;
  STDMETHOD(put_ZeirisiID)(BSTR Value) = 0;
  STDMETHOD(DoSign)(BSTR ID, LONG SignType, VARIANT_BOOL ZeimuDairiAdd,
                    VARIANT_BOOL TenpuShomenAdd, IQrvWebSignError** Error) = 0;
  STDMETHOD(VersionCheck)(LONG MajorVersion, LONG MinorVersion, LONG ReleaseVersion,
                          LONG BuildNumber, LONG* check) = 0;
  STDMETHOD(ClearData)() = 0;
  // System colors are read and written by a name passed as text.
  STDMETHOD(get_SystemColor)(BSTR Name, OLE_COLOR* Value) = 0;
  STDMETHOD(put_SystemColor)(BSTR Name, OLE_COLOR Value) = 0;
};

// For registration: the library, its interfaces and the classes with their ProgIDs.
const plat::TypeLibDesc& SigmoraTypeLib();
