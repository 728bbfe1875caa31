// Property accessors of Ipelboprn. Every custom accessor answers S_OK: a text longer than its
// member is cut, a null string clears the member, numbers are stored unchecked. WorkFolder alone
// refuses a folder the code page cannot hold or the log cannot use whole (E_INVALIDARG with error
// information), and is never cut.
#include "pelboprn.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "comobj.h"
#include "crackurl.h"
#include "debuglog.h"
#include "dispthread.h"
#include "jobfront.h"
#include "logtransfer.h"
#include "sjistext.h"
#include "stagepolling.h"

// The wide text in the ANSI code page, in a buffer the caller frees (null for a null text).
static char* ToAnsi(BSTR value) {
  if (value == NULL) return NULL;
  int n = WideCharToMultiByte(CP_ACP, 0, value, -1, NULL, 0, NULL, NULL);
  if (n <= 0) return NULL;
  char* buf = (char*)malloc(n);
  if (buf == NULL) return NULL;
  WideCharToMultiByte(CP_ACP, 0, value, -1, buf, n, NULL, NULL);
  return buf;
}

void PelboprnPutText(char* member, int size, BSTR value) {
  memset(member, 0, size);
  char* text = ToAnsi(value);
  if (text == NULL) return;
  SjisCopyBounded(member, (size_t)size, text);
  free(text);
}

BSTR PelboprnGetText(const char* member) {
  int n = MultiByteToWideChar(CP_THREAD_ACP, 0, member, -1, NULL, 0);
  if (n <= 0) return SysAllocString(u"");
  WCHAR* w = (WCHAR*)malloc(n * sizeof(WCHAR));
  if (w == NULL) return NULL;
  MultiByteToWideChar(CP_THREAD_ACP, 0, member, -1, w, n);
  BSTR b = SysAllocString(w);
  free(w);
  return b;
}

#define GET_LONG(member) \
  if (pVal == NULL) return E_POINTER; \
  *pVal = member; \
  return S_OK;
#define GET_TEXT(member) \
  if (pVal == NULL) return E_POINTER; \
  *pVal = PelboprnGetText(member); \
  return S_OK;

// ---- stock properties -----------------------------------------------------------------------
// A put asks the container through IPropertyNotifySink first (unless events are frozen) and
// returns S_FALSE when refused; after storing it reports the change.
static HRESULT RequestEdit(plat::ConnectionPoint* cp, BOOL frozen, DISPID id) {
  if (frozen) return S_OK;
  std::vector<IUnknown*> sinks = cp->Sinks();
  HRESULT hr = S_OK;
  for (IUnknown* s : sinks) {
    if (hr == S_OK && static_cast<IPropertyNotifySink*>(s)->OnRequestEdit(id) == S_FALSE) hr = S_FALSE;
    s->Release();
  }
  return hr;
}

static void Changed(plat::ConnectionPoint* cp, BOOL frozen, DISPID id) {
  if (frozen) return;
  std::vector<IUnknown*> sinks = cp->Sinks();
  for (IUnknown* s : sinks) {
    static_cast<IPropertyNotifySink*>(s)->OnChanged(id);
    s->Release();
  }
}

HRESULT Cpelboprn::put_DrawMode(LONG mode) {
  if (RequestEdit(m_cpPropNotify, m_bFreezeEvents, DISPID_DRAWMODE) == S_FALSE) return S_FALSE;
  m_nDrawMode = mode;
  Changed(m_cpPropNotify, m_bFreezeEvents, DISPID_DRAWMODE);
  // OnDrawModeChanged: a leftover test box; the put returns when it is closed.
  MessageBoxA(NULL, "aaaa", "", MB_OK);
  return S_OK;
}
HRESULT Cpelboprn::get_DrawMode(LONG* pmode) {
  if (pmode == NULL) return E_POINTER;
  *pmode = m_nDrawMode;
  return S_OK;
}
HRESULT Cpelboprn::put_DrawStyle(LONG style) {
  if (RequestEdit(m_cpPropNotify, m_bFreezeEvents, DISPID_DRAWSTYLE) == S_FALSE) return S_FALSE;
  m_nDrawStyle = style;
  Changed(m_cpPropNotify, m_bFreezeEvents, DISPID_DRAWSTYLE);
  return S_OK;
}
HRESULT Cpelboprn::get_DrawStyle(LONG* pstyle) {
  if (pstyle == NULL) return E_POINTER;
  *pstyle = m_nDrawStyle;
  return S_OK;
}
HRESULT Cpelboprn::put_Enabled(VARIANT_BOOL vbool) {
  if (RequestEdit(m_cpPropNotify, m_bFreezeEvents, DISPID_ENABLED) == S_FALSE) return S_FALSE;
  m_bEnabled = vbool != 0;
  Changed(m_cpPropNotify, m_bFreezeEvents, DISPID_ENABLED);
  return S_OK;
}
HRESULT Cpelboprn::get_Enabled(VARIANT_BOOL* pbool) {
  if (pbool == NULL) return E_POINTER;
  *pbool = m_bEnabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Cpelboprn::get_HWND(LONG* pHWND) {
  if (pHWND == NULL) return E_POINTER;
  *pHWND = 0;  // windowless: the control has no window of its own
  return S_OK;
}
static HRESULT PutStockText(BSTR* member, BSTR value) {
  BSTR copy = value ? SysAllocStringLen(value, SysStringLen(value)) : NULL;
  if (value && !copy) return E_OUTOFMEMORY;
  SysFreeString(*member);
  *member = copy;
  return S_OK;
}
static HRESULT GetStockText(BSTR member, BSTR* out) {
  if (out == NULL) return E_POINTER;
  *out = member ? SysAllocStringLen(member, SysStringLen(member)) : SysAllocString(u"");
  return S_OK;
}
HRESULT Cpelboprn::put_Text(BSTR strText) {
  if (RequestEdit(m_cpPropNotify, m_bFreezeEvents, DISPID_TEXT) == S_FALSE) return S_FALSE;
  HRESULT hr = PutStockText(&m_bstrText, strText);
  if (SUCCEEDED(hr)) Changed(m_cpPropNotify, m_bFreezeEvents, DISPID_TEXT);
  return hr;
}
HRESULT Cpelboprn::get_Text(BSTR* pstrText) { return GetStockText(m_bstrText, pstrText); }
HRESULT Cpelboprn::put_Caption(BSTR strCaption) {
  if (RequestEdit(m_cpPropNotify, m_bFreezeEvents, DISPID_CAPTION) == S_FALSE) return S_FALSE;
  HRESULT hr = PutStockText(&m_bstrCaption, strCaption);
  if (SUCCEEDED(hr)) Changed(m_cpPropNotify, m_bFreezeEvents, DISPID_CAPTION);
  return hr;
}
HRESULT Cpelboprn::get_Caption(BSTR* pstrCaption) { return GetStockText(m_bstrCaption, pstrCaption); }

// ---- custom properties ----------------------------------------------------------------------
HRESULT Cpelboprn::get_GamenMode(LONG* pVal) { GET_LONG(m_GamenMode) }
HRESULT Cpelboprn::put_GamenMode(LONG newVal) {
  g_MainStopReq = 1;  // ends the display thread after its current round
  return S_OK;
}

HRESULT Cpelboprn::get_DebugLogValue(LONG* pVal) { GET_LONG(m_DebugLogValue) }
HRESULT Cpelboprn::put_DebugLogValue(LONG newVal) {
  m_DebugLogValue = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_DebugStatusString(BSTR* pVal) {
  if (pVal == NULL) return E_POINTER;
  // Through the ANSI code page and back: characters it cannot hold come back replaced.
  char buf[1024];
  memset(buf, 0, sizeof(buf));
  PelboprnPutText(buf, sizeof(buf), m_DebugStatusString);
  *pVal = PelboprnGetText(buf);
  return S_OK;
}
HRESULT Cpelboprn::put_DebugStatusString(BSTR newVal) {
  BSTR copy = newVal ? SysAllocStringLen(newVal, SysStringLen(newVal)) : NULL;
  SysFreeString(m_DebugStatusString);
  m_DebugStatusString = copy;
  return S_OK;
}

HRESULT Cpelboprn::get_UserID(BSTR* pVal) { GET_TEXT(m_UserID) }
HRESULT Cpelboprn::put_UserID(BSTR newVal) {
  PelboprnPutText(m_UserID, sizeof(m_UserID), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_RequestVersion(BSTR* pVal) { GET_TEXT(m_RequestVersion) }
HRESULT Cpelboprn::put_RequestVersion(BSTR newVal) {
  PelboprnPutText(m_RequestVersion, sizeof(m_RequestVersion), newVal);
  return S_OK;
}

void Cpelboprn::CrackComServer(const char* url) {
  char host[1024];
  char path[1024];
  int port = 0;
  int https = 0;
  memset(host, 0, sizeof(host));
  memset(path, 0, sizeof(path));
  CrackServerUrl(url, host, &port, &https, path);
  m_ComServer_HttpOrHttps = https;
  m_ComServer_Port = port;
  SjisCopyBounded(m_ComServer, sizeof(m_ComServer), host);
  SjisCopyBounded(m_ComServerPath, sizeof(m_ComServerPath), path);
}

HRESULT Cpelboprn::get_ComServer(BSTR* pVal) { GET_TEXT(m_ComServer) }
HRESULT Cpelboprn::put_ComServer(BSTR newVal) {
  char url[256];
  PelboprnPutText(m_ComServer, sizeof(m_ComServer), newVal);
  memcpy(url, m_ComServer, sizeof(url));
  CrackComServer(url);
  return S_OK;
}

HRESULT Cpelboprn::get_ComServer_HttpOrHttps(LONG* pVal) { GET_LONG(m_ComServer_HttpOrHttps) }
HRESULT Cpelboprn::put_ComServer_HttpOrHttps(LONG newVal) {
  m_ComServer_HttpOrHttps = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_ComServer_Port(LONG* pVal) { GET_LONG(m_ComServer_Port) }
HRESULT Cpelboprn::put_ComServer_Port(LONG newVal) {
  m_ComServer_Port = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_SocietyNCD(BSTR* pVal) { GET_TEXT(m_SocietyNCD) }
HRESULT Cpelboprn::put_SocietyNCD(BSTR newVal) {
  PelboprnPutText(m_SocietyNCD, sizeof(m_SocietyNCD), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_KaishaNCD(BSTR* pVal) { GET_TEXT(m_KaishaNCD) }
HRESULT Cpelboprn::put_KaishaNCD(BSTR newVal) {
  PelboprnPutText(m_KaishaNCD, sizeof(m_KaishaNCD), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_SoshikiKbn(BSTR* pVal) { GET_TEXT(m_SoshikiKbn) }
HRESULT Cpelboprn::put_SoshikiKbn(BSTR newVal) {
  PelboprnPutText(m_SoshikiKbn, sizeof(m_SoshikiKbn), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_JobID(BSTR* pVal) { GET_TEXT(m_JobID) }
HRESULT Cpelboprn::put_JobID(BSTR newVal) {
  PelboprnPutText(m_JobID, sizeof(m_JobID), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_ExecDone(LONG* pVal) { GET_LONG(m_ExecDone) }
HRESULT Cpelboprn::put_ExecDone(LONG newVal) {
  std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
  m_ExecDone = newVal;
  m_ExecDoneByEnd = 0;
  return S_OK;
}

HRESULT Cpelboprn::get_Command(BSTR* pVal) { GET_TEXT(m_Command) }
// put_Command, the command dispatcher, is in command.cpp.

HRESULT Cpelboprn::get_DLID(BSTR* pVal) { GET_TEXT(m_DLID) }
HRESULT Cpelboprn::put_DLID(BSTR newVal) {
  PelboprnPutText(m_DLID, sizeof(m_DLID), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_DebugLogMode(LONG* pVal) { GET_LONG(m_DebugLogMode) }
HRESULT Cpelboprn::put_DebugLogMode(LONG newVal) {
  m_DebugLogMode = newVal;
  m_DebugLogByte0 = newVal & 255;
  m_DebugLogByte1 = (newVal >> 8) & 255;
  m_DebugLogSign = newVal < 0 ? 1 : 0;
  return S_OK;
}

HRESULT Cpelboprn::get_WorkFolder(BSTR* pVal) { GET_TEXT(m_WorkFolder) }

// Why a folder cannot be the work folder: 0 when it can, else 1 with the reason in `why`.
// The work folder names files on disk through the code page, as the prefix of the log's files,
// the log transfer's set-aside folder and archive: a character the code page lacks would come
// out as "?" and the log would go to another folder, and a folder too long for those names
// would be cut or leave the log where the transfer cannot take it.
static int WorkFolderRefusal(BSTR value, char* why, size_t size) {
  if (value == NULL) return 0;
  BOOL lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, value, -1, NULL, 0, NULL, &lossy) > 0 && lossy) {
    snprintf(why, size, "フォルダ名に使用できない文字（Shift-JISで表せない文字）が含まれています。"
                        "別のフォルダを指定してください。");
    return 1;
  }
  char* text = ToAnsi(value);
  int fits = LogTransfer_CheckFolder(text ? text : "");
  free(text);
  switch (fits) {
    case LOGFOLDER_OK:
      return 0;
    case LOGFOLDER_TOO_LONG:
      snprintf(why, size, "フォルダのパスが長すぎます（Shift-JISで%dバイトまで）。短いパスのフォルダを指定してください。",
               LOGFOLDER_MAX_BYTES);
      return 1;
    case LOGFOLDER_NAME_TOO_LONG:
      snprintf(why, size, "フォルダ名が長すぎます（ディスク上の名前はUTF-8で%dバイトまで）。"
                          "短い名前のフォルダを指定してください。", LOGFOLDER_NAME_MAX_BYTES);
      return 1;
    default:
      snprintf(why, size, "フォルダ名として使用できません。別のフォルダを指定してください。");
      return 1;
  }
}

// A refused folder leaves the one set before, with its log; the page reads the reason.
HRESULT Cpelboprn::put_WorkFolder(BSTR newVal) {
  char why[256];
  if (WorkFolderRefusal(newVal, why, sizeof(why)) != 0) {
    DebugLog("WorkFolderを設定しません %s", why);
    char text[300];
    WCHAR wide[300];
    snprintf(text, sizeof(text), "WorkFolder: %s", why);
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 300) <= 0) wide[0] = 0;
    return plat::FailWithErrorInfo(E_INVALIDARG, u"Ventrapo.pelboprn", wide);
  }
  PelboprnPutText(m_WorkFolder, sizeof(m_WorkFolder), newVal);
  SetDebugLogFolder(m_WorkFolder);
  return S_OK;
}

HRESULT Cpelboprn::get_Error_RetryCount(LONG* pVal) { GET_LONG(m_Error_RetryCount) }
HRESULT Cpelboprn::put_Error_RetryCount(LONG newVal) {
  m_Error_RetryCount = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_Error_RetryWaitTime(LONG* pVal) { GET_LONG(m_Error_RetryWaitTime) }
HRESULT Cpelboprn::put_Error_RetryWaitTime(LONG newVal) {
  m_Error_RetryWaitTime = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_ConnectTimeOut(LONG* pVal) { GET_LONG(m_ConnectTimeOut) }
HRESULT Cpelboprn::put_ConnectTimeOut(LONG newVal) {
  m_ConnectTimeOut = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_MultiplexExec(LONG* pVal) { GET_LONG(m_MultiplexExec) }
HRESULT Cpelboprn::put_MultiplexExec(LONG newVal) { return S_OK; }

HRESULT Cpelboprn::get_SessionID(BSTR* pVal) { GET_TEXT(m_SessionID) }
HRESULT Cpelboprn::put_SessionID(BSTR newVal) {
  PelboprnPutText(m_SessionID, sizeof(m_SessionID), newVal);
  return S_OK;
}

HRESULT Cpelboprn::get_PollingRetryCount(LONG* pVal) { GET_LONG(m_PollingRetryCount) }
HRESULT Cpelboprn::put_PollingRetryCount(LONG newVal) {
  m_PollingRetryCount = newVal;
  g_PollingRetryCount = newVal;
  return S_OK;
}

HRESULT Cpelboprn::get_PollingRetryWaitTime(LONG* pVal) { GET_LONG(m_PollingRetryWaitTime) }
HRESULT Cpelboprn::put_PollingRetryWaitTime(LONG newVal) {
  m_PollingRetryWaitTime = newVal;
  g_PollingRetryWaitTime = newVal;
  return S_OK;
}
