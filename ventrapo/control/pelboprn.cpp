// Lifetime of the control: construction with the session mutex, final construction, final
// release, and the object's identity.
#include "pelboprn.h"
#include "dispthread.h"

#include <string.h>

#include <new>

#include "debuglog.h"
#include "logtransfer.h"
#include "memtrack.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "threadslot.h"

// Every member starts zeroed or empty. The mutex test below then decides between two kinds of
// object. The active control gets SetDefaults. The inert second instance skips SetDefaults, and
// FinalConstruct and FinalRelease also return early for it.
Cpelboprn::Cpelboprn()
    : m_hMutex(NULL),
      m_bstrCaption(NULL),
      m_nDrawMode(0),
      m_nDrawStyle(0),
      m_bEnabled(FALSE),
      m_bstrText(NULL),
      m_Button1Click(0),
      m_Button2Click(0),
      m_Button3Click(0),
      m_CloseClick(0),
      m_MultiplexExec(0),
      m_GamenMode(0),
      m_GamenStep(0),
      m_JobKind(0),
      m_MainThreadError(0),
      m_ExecDone(0),
      m_ExecDoneByEnd(0),
      m_hWnd(NULL),
      m_Animate(NULL),
      m_CtrlRect(),
      m_Command(),
      m_RequestVersion(),
      m_ComServer_Port(0),
      m_ComServer_HttpOrHttps(0),
      m_ComServer(),
      m_ComServerPath(),
      m_UserID(),
      m_SocietyNCD(),
      m_KaishaNCD(),
      m_SoshikiKbn(),
      m_ProxyMode(0),
      m_ProxyAddr(),
      m_ProxyPort(0),
      m_ProxyUser(),
      m_ProxyPassword(),
      m_JobID(),
      m_DLID(),
      m_WorkFolder(),
      m_DebugLogMode(0),
      m_DebugLogSign(0),
      m_DebugLogByte1(0),
      m_DebugLogByte0(0),
      m_ConnectTimeOut(0),
      m_Error_RetryCount(0),
      m_Error_RetryWaitTime(0),
      m_DebugLogValue(0),
      m_DebugStatusString(NULL),
      m_SessionID(),
      m_PollingRetryCount(0),
      m_PollingRetryWaitTime(0),
      m_dwRef(0),
      m_SecondInstance(0),
      m_spClientSite(NULL),
      m_spUnkSite(NULL),
      m_dwSafetyEnabled(0),
      m_bFreezeEvents(FALSE) {
  // The framework's default extent (HIMETRIC) until the control sizes itself.
  m_sizeExtent.cx = 5080;
  m_sizeExtent.cy = 5080;
  // Both connection points are owned by the object. FindConnectionPoint and EnumConnectionPoints
  // hand them out, and the destructor unadvises and deletes them.
  m_cpEvents = new plat::ConnectionPoint(this, DIID__IpelboprnEvents);
  m_cpPropNotify = new plat::ConnectionPoint(this, IID_IPropertyNotifySink);
  // Pairs with the Unlock at the end of the destructor, so the module stays locked while any
  // instance, inert or active, exists.
  _AtlModule.Lock();

  m_MultiplexExec = 0;

  // The mutex only marks that an active control exists in this session; nobody waits on it.
  SetLastError(ERROR_SUCCESS);
  m_hMutex = CreateMutexA(NULL, TRUE, "pelboprnit mutex");
  // ERROR_ALREADY_EXISTS means another object of this name already exists. This handle is given up
  // at once, and the object becomes inert. If CreateMutexA returns NULL, the test is false and the
  // object goes on as the active control with no handle.
  if (m_hMutex != NULL && GetLastError() == ERROR_ALREADY_EXISTS) {
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
    m_hMutex = NULL;
    // m_MultiplexExec makes FinalConstruct return at once. m_SecondInstance makes FinalRelease
    // return at once.
    m_MultiplexExec = 1;
    m_SecondInstance = 1;
    return;
  }
  SetDefaults();
}

// Puts the job state and every page setting back to its starting value. For example, the port
// becomes 80, the proxy mode 2, the connect timeout 60, and the error retries 3 with 5000 as their
// wait.
void Cpelboprn::SetDefaults() {
  m_GamenMode = 0;
  m_GamenStep = 0;
  m_JobKind = 0;
  m_MainThreadError = 0;
  m_ExecDone = 0;
  m_ExecDoneByEnd = 0;
  memset(m_Command, 0, sizeof(m_Command));
  memset(m_RequestVersion, 0, sizeof(m_RequestVersion));
  m_ComServer_Port = 80;
  m_ComServer_HttpOrHttps = 0;
  memset(m_ComServer, 0, sizeof(m_ComServer));
  memset(m_ComServerPath, 0, sizeof(m_ComServerPath));
  memset(m_UserID, 0, sizeof(m_UserID));
  memset(m_SocietyNCD, 0, sizeof(m_SocietyNCD));
  memset(m_KaishaNCD, 0, sizeof(m_KaishaNCD));
  memset(m_SoshikiKbn, 0, sizeof(m_SoshikiKbn));
  m_ProxyMode = 2;
  memset(m_ProxyAddr, 0, sizeof(m_ProxyAddr));
  m_ProxyPort = 0;
  memset(m_ProxyUser, 0, sizeof(m_ProxyUser));
  memset(m_ProxyPassword, 0, sizeof(m_ProxyPassword));
  memset(m_JobID, 0, sizeof(m_JobID));
  memset(m_DLID, 0, sizeof(m_DLID));
  memset(m_WorkFolder, 0, sizeof(m_WorkFolder));
  m_DebugLogMode = 0;
  m_DebugLogSign = 0;
  m_DebugLogByte1 = 0;
  m_DebugLogByte0 = 0;
  m_ConnectTimeOut = 60;
  m_Error_RetryCount = 3;
  m_Error_RetryWaitTime = 5000;
  m_DebugLogValue = 0;
  m_PollingRetryCount = 6;
  m_PollingRetryWaitTime = 10;
  // The module-wide copies get the same values as the members: 6 polling attempts, 10 seconds
  // apart.
  g_PollingRetryCount = 6;
  g_PollingRetryWaitTime = 10;
  // Window-only, with the extent of dialog 104: the status window sets these up when it is
  // created in a windowed host; a windowless host keeps the extent above.
}

// The window goes first, then the connection points, the two sites and the three strings. The
// module unlock comes last.
Cpelboprn::~Cpelboprn() {
  // A window still standing (a host that never closed the object, or an inert instance, whose
  // release does nothing) must not keep a pointer to a freed control.
  DestroyStatusWindow();
  m_cpEvents->UnadviseAll();
  m_cpPropNotify->UnadviseAll();
  delete m_cpEvents;
  delete m_cpPropNotify;
  if (m_spClientSite) m_spClientSite->Release();
  if (m_spUnkSite) m_spUnkSite->Release();
  SysFreeString(m_bstrCaption);
  SysFreeString(m_bstrText);
  SysFreeString(m_DebugStatusString);
  _AtlModule.Unlock();
}

// Worked count: the count is 1 after construction, and a successful QueryInterface makes it 2. The
// final Release leaves 1, owned by the caller. On failure, that Release drops the count to 0,
// which runs FinalRelease and deletes the object, while *object stays NULL.
HRESULT Cpelboprn::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  *object = NULL;
  // Browsers embed the control on its own; an aggregating creator is refused.
  if (outer != NULL) return CLASS_E_NOAGGREGATION;
  Cpelboprn* p = new (std::nothrow) Cpelboprn();
  if (p == NULL) return E_OUTOFMEMORY;
  p->m_dwRef = 1;  // keeps the object alive through FinalConstruct
  HRESULT hr = p->FinalConstruct();
  if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, object);
  p->Release();
  return hr;
}

// An inert instance returns S_OK here without touching the module-wide debug log, shared memory or
// thread slots, which the active control set up.
HRESULT Cpelboprn::FinalConstruct() {
  if (m_MultiplexExec) return S_OK;

  MemCountReset();
  g_MemCountOn = 1;
  SetDebugLogFolder("");
  InitDebugLog();
  m_MainThreadError = 0;
  SharedMem_Init();
  ThreadSlots_Clear();
  return S_OK;
}

void Cpelboprn::FinalRelease() {
  if (m_SecondInstance) return;

  // The log transfer runs only when the last command was SetIE_Enable or ExecBatPrint, compared
  // without regard to case.
  int doTransfer = 0;
  if (_stricmp(m_Command, "SetIE_Enable") == 0 || _stricmp(m_Command, "ExecBatPrint") == 0)
    doTransfer = 1;
  DebugLog("終了時コマンド=%s ログ転送実行=%d", m_Command, doTransfer);
  if (doTransfer) {
    // The slot receives the control's settings before the transfer thread is started on it.
    CopySettingsToSlot(LOGTRANSFER_SLOT);
    Make_ThreadLogTransfer(LOGTRANSFER_SLOT);  // returns when the transfer thread has ended
  }
  // Threads are stopped before the status window, the thread slots and the shared memory are torn
  // down.
  StopAllThreads(10000);
  DestroyStatusWindow();
  ThreadSlots_Term();
  SharedMem_Term();

  // The memory balance is logged only after all teardown above has run. The mutex is released and
  // closed last.
  DebugLog("メモリ差し引き=%d", g_MemCount.load());
  DebugLog("Mutex解放");
  if (m_hMutex != NULL) {
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
    m_hMutex = NULL;
  }
}

// The control's settings into a thread slot: the one way a slot gets them.
int Cpelboprn::CopySettingsToSlot(int slot) {
  // Only these members reach the slot. m_Command, m_WorkFolder, m_SessionID, m_RequestVersion and
  // the polling values are not copied.
  ThreadSlotSettings settings;
  ThreadSlotSettings* s = &settings;
  s->ComServer_Port = m_ComServer_Port;
  s->ComServer_HttpOrHttps = m_ComServer_HttpOrHttps;
  s->ComServer = m_ComServer;
  s->ComServerPath = m_ComServerPath;
  s->UserID = m_UserID;
  s->SocietyNCD = m_SocietyNCD;
  s->KaishaNCD = m_KaishaNCD;
  s->SoshikiKbn = m_SoshikiKbn;
  s->JobID = m_JobID;
  s->DLID = m_DLID;
  s->DebugLogSign = m_DebugLogSign;
  s->DebugLogByte1 = m_DebugLogByte1;
  s->DebugLogByte0 = m_DebugLogByte0;
  s->DebugLogValue = m_DebugLogValue;
  s->ProxyMode = m_ProxyMode;
  s->ProxyAddr = m_ProxyAddr;
  s->ProxyPort = m_ProxyPort;
  s->ProxyUser = m_ProxyUser;
  s->ProxyPassword = m_ProxyPassword;
  s->ConnectTimeOut = m_ConnectTimeOut;
  s->Error_RetryCount = m_Error_RetryCount;
  s->Error_RetryWaitTime = m_Error_RetryWaitTime;
  return ThreadSlot_CopySettings(s, slot);
}

// IUnknown, Ipelboprn and IDispatch all map to the same Ipelboprn pointer. IPersist is answered
// through IPersistPropertyBag. An unknown IID leaves *object NULL and adds no reference.
HRESULT Cpelboprn::QueryInterface(REFIID riid, void** object) {
  if (object == NULL) return E_POINTER;
  void* p = NULL;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_Ipelboprn) || IsEqualIID(riid, IID_IDispatch))
    p = static_cast<Ipelboprn*>(this);
  else if (IsEqualIID(riid, IID_IOleControl))
    p = static_cast<IOleControl*>(this);
  else if (IsEqualIID(riid, IID_IOleObject))
    p = static_cast<IOleObject*>(this);
  else if (IsEqualIID(riid, IID_IPersist))
    p = static_cast<IPersistPropertyBag*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    p = static_cast<ISupportErrorInfo*>(this);
  else if (IsEqualIID(riid, IID_IConnectionPointContainer))
    p = static_cast<IConnectionPointContainer*>(this);
  else if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2))
    p = static_cast<IProvideClassInfo2*>(this);
  else if (IsEqualIID(riid, IID_IObjectWithSite))
    p = static_cast<IObjectWithSite*>(this);
  else if (IsEqualIID(riid, IID_IObjectSafety))
    p = static_cast<IObjectSafety*>(this);
  else if (IsEqualIID(riid, IID_IPersistPropertyBag))
    p = static_cast<IPersistPropertyBag*>(this);
  *object = p;
  if (p == NULL) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG Cpelboprn::AddRef() { return ++m_dwRef; }

ULONG Cpelboprn::Release() {
  ULONG r = --m_dwRef;
  if (r == 0) {
    // Raising the count back to 1 means that an AddRef/Release pair made during FinalRelease
    // cannot reach zero again and delete the object a second time. The returned r is a local copy,
    // read after the delete.
    m_dwRef = 1;  // guards against a release from inside FinalRelease
    FinalRelease();
    delete this;
  }
  return r;
}
