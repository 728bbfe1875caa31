// Interfaces and identifiers of the Ventrapo type library.
#pragma once

#include "ole.h"

extern const GUID LIBID_VentrapoLib;
extern const GUID APPID_Ventrapo;
extern const CLSID CLSID_pelboprn;
extern const IID IID_Ipelboprn;
extern const IID DIID__IpelboprnEvents;

// Dual interface of the control: the stock properties, then the 24 custom properties (dispatch
// ids 1 to 24), each as its get followed by its put.
struct Ipelboprn : IDispatch {
  STDMETHOD(put_DrawMode)(LONG mode) = 0;
  STDMETHOD(get_DrawMode)(LONG* pmode) = 0;
  STDMETHOD(put_DrawStyle)(LONG style) = 0;
  STDMETHOD(get_DrawStyle)(LONG* pstyle) = 0;
  STDMETHOD(put_Enabled)(VARIANT_BOOL vbool) = 0;
  STDMETHOD(get_Enabled)(VARIANT_BOOL* pbool) = 0;
  STDMETHOD(get_HWND)(LONG* pHWND) = 0;
  STDMETHOD(put_Text)(BSTR strText) = 0;
  STDMETHOD(get_Text)(BSTR* pstrText) = 0;
  STDMETHOD(put_Caption)(BSTR strCaption) = 0;
  STDMETHOD(get_Caption)(BSTR* pstrCaption) = 0;
  STDMETHOD(get_GamenMode)(LONG* pVal) = 0;
  STDMETHOD(put_GamenMode)(LONG newVal) = 0;
  STDMETHOD(get_DebugLogValue)(LONG* pVal) = 0;
  STDMETHOD(put_DebugLogValue)(LONG newVal) = 0;
  STDMETHOD(get_DebugStatusString)(BSTR* pVal) = 0;
  STDMETHOD(put_DebugStatusString)(BSTR newVal) = 0;
  STDMETHOD(get_UserID)(BSTR* pVal) = 0;
  STDMETHOD(put_UserID)(BSTR newVal) = 0;
  STDMETHOD(get_RequestVersion)(BSTR* pVal) = 0;
  STDMETHOD(put_RequestVersion)(BSTR newVal) = 0;
  STDMETHOD(get_ComServer)(BSTR* pVal) = 0;
  STDMETHOD(put_ComServer)(BSTR newVal) = 0;
  STDMETHOD(get_ComServer_HttpOrHttps)(LONG* pVal) = 0;
  STDMETHOD(put_ComServer_HttpOrHttps)(LONG newVal) = 0;
  STDMETHOD(get_ComServer_Port)(LONG* pVal) = 0;
  STDMETHOD(put_ComServer_Port)(LONG newVal) = 0;
  STDMETHOD(get_SocietyNCD)(BSTR* pVal) = 0;
  STDMETHOD(put_SocietyNCD)(BSTR newVal) = 0;
  STDMETHOD(get_KaishaNCD)(BSTR* pVal) = 0;
  STDMETHOD(put_KaishaNCD)(BSTR newVal) = 0;
  STDMETHOD(get_SoshikiKbn)(BSTR* pVal) = 0;
  STDMETHOD(put_SoshikiKbn)(BSTR newVal) = 0;
  STDMETHOD(get_JobID)(BSTR* pVal) = 0;
  STDMETHOD(put_JobID)(BSTR newVal) = 0;
  STDMETHOD(get_ExecDone)(LONG* pVal) = 0;
  STDMETHOD(put_ExecDone)(LONG newVal) = 0;
  STDMETHOD(get_Command)(BSTR* pVal) = 0;
  STDMETHOD(put_Command)(BSTR newVal) = 0;
  STDMETHOD(get_DLID)(BSTR* pVal) = 0;
  STDMETHOD(put_DLID)(BSTR newVal) = 0;
  STDMETHOD(get_DebugLogMode)(LONG* pVal) = 0;
  STDMETHOD(put_DebugLogMode)(LONG newVal) = 0;
  STDMETHOD(get_WorkFolder)(BSTR* pVal) = 0;
  STDMETHOD(put_WorkFolder)(BSTR newVal) = 0;
  STDMETHOD(get_Error_RetryCount)(LONG* pVal) = 0;
  STDMETHOD(put_Error_RetryCount)(LONG newVal) = 0;
  STDMETHOD(get_Error_RetryWaitTime)(LONG* pVal) = 0;
  STDMETHOD(put_Error_RetryWaitTime)(LONG newVal) = 0;
  STDMETHOD(get_ConnectTimeOut)(LONG* pVal) = 0;
  STDMETHOD(put_ConnectTimeOut)(LONG newVal) = 0;
  STDMETHOD(get_MultiplexExec)(LONG* pVal) = 0;
  STDMETHOD(put_MultiplexExec)(LONG newVal) = 0;
  STDMETHOD(get_SessionID)(BSTR* pVal) = 0;
  STDMETHOD(put_SessionID)(BSTR newVal) = 0;
  STDMETHOD(get_PollingRetryCount)(LONG* pVal) = 0;
  STDMETHOD(put_PollingRetryCount)(LONG newVal) = 0;
  STDMETHOD(get_PollingRetryWaitTime)(LONG* pVal) = 0;
  STDMETHOD(put_PollingRetryWaitTime)(LONG newVal) = 0;
};

// Type information kept as static tables (the library carries no binary type library).
enum VtpMemberKind { VTP_PROPGET = 2, VTP_PROPPUT = 4 };
struct VtpMemberInfo {
  const char* name;
  DISPID id;
  int kind;            // VTP_PROPGET or VTP_PROPPUT
  VARTYPE type;        // the property's type
  const char* argName; // name of the result argument of a get, or of the value of a put
  const char* helpString;
};
struct VtpTypeInfo {
  const char* name;
  const GUID* guid;
  unsigned typeFlags;
  const char* helpString;
  const VtpMemberInfo* members;
  int memberCount;
};

#define VTP_TYPEFLAG_FCANCREATE 0x2u
#define VTP_TYPEFLAG_FCONTROL 0x20u
#define VTP_TYPEFLAG_FDUAL 0x40u
#define VTP_TYPEFLAG_FNONEXTENSIBLE 0x80u
#define VTP_TYPEFLAG_FOLEAUTOMATION 0x100u
#define VTP_TYPEFLAG_FDISPATCHABLE 0x1000u

extern const VtpTypeInfo g_VentrapoTypes[];
extern const int g_VentrapoTypeCount;
extern const plat::TypeLibDesc g_VentrapoTypeLib;

// Registry scripts carried by the library (null for an unknown id).
const char* GetRegistryScript(int id);
