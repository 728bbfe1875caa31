// Cpelboprn: the batch print control. One object per embedding; it holds every setting the
// page passes (PARAM tags and properties), the job and screen state the display thread reads,
// and the named mutex that makes it the one active control of the session.
#pragma once

#include <atomic>

#include "Ventrapo.h"
#include "threadslot.h"
#include "windows.h"
#include "winwindow.h"

#define PELBOPRN_MISCSTATUS                                                              \
  (OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |             \
   OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)

class Cpelboprn : public plat::DispatchImpl<Cpelboprn, Ipelboprn>,
                  public IOleControl,
                  public IOleObject,
                  public ISupportErrorInfo,
                  public IConnectionPointContainer,
                  public IProvideClassInfo2,
                  public IObjectWithSite,
                  public IObjectSafety,
                  public IPersistPropertyBag {
 public:
  Cpelboprn();
  virtual ~Cpelboprn();

  // Creation through the class factory: constructor, FinalConstruct, then the interface.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object);
  static const plat::DispTable& DispatchTable();
  static DWORD _GetMiscStatus() { return PELBOPRN_MISCSTATUS; }
  static HRESULT UpdateRegistry(BOOL bRegister);

  HRESULT FinalConstruct();
  void FinalRelease();
  int LoadPropertyBag(IPropertyBag* pPropBag, IErrorLog* pErrorLog);
  // The control's settings into thread slot `slot` (ThreadSlot_CopySettings): 0, -1 no such slot.
  int CopySettingsToSlot(int slot);

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // Ipelboprn
  STDMETHOD(put_DrawMode)(LONG mode) override;
  STDMETHOD(get_DrawMode)(LONG* pmode) override;
  STDMETHOD(put_DrawStyle)(LONG style) override;
  STDMETHOD(get_DrawStyle)(LONG* pstyle) override;
  STDMETHOD(put_Enabled)(VARIANT_BOOL vbool) override;
  STDMETHOD(get_Enabled)(VARIANT_BOOL* pbool) override;
  STDMETHOD(get_HWND)(LONG* pHWND) override;
  STDMETHOD(put_Text)(BSTR strText) override;
  STDMETHOD(get_Text)(BSTR* pstrText) override;
  STDMETHOD(put_Caption)(BSTR strCaption) override;
  STDMETHOD(get_Caption)(BSTR* pstrCaption) override;
  STDMETHOD(get_GamenMode)(LONG* pVal) override;
  STDMETHOD(put_GamenMode)(LONG newVal) override;
  STDMETHOD(get_DebugLogValue)(LONG* pVal) override;
  STDMETHOD(put_DebugLogValue)(LONG newVal) override;
  STDMETHOD(get_DebugStatusString)(BSTR* pVal) override;
  STDMETHOD(put_DebugStatusString)(BSTR newVal) override;
  STDMETHOD(get_UserID)(BSTR* pVal) override;
  STDMETHOD(put_UserID)(BSTR newVal) override;
  STDMETHOD(get_RequestVersion)(BSTR* pVal) override;
  STDMETHOD(put_RequestVersion)(BSTR newVal) override;
  STDMETHOD(get_ComServer)(BSTR* pVal) override;
  STDMETHOD(put_ComServer)(BSTR newVal) override;
  STDMETHOD(get_ComServer_HttpOrHttps)(LONG* pVal) override;
  STDMETHOD(put_ComServer_HttpOrHttps)(LONG newVal) override;
  STDMETHOD(get_ComServer_Port)(LONG* pVal) override;
  STDMETHOD(put_ComServer_Port)(LONG newVal) override;
  STDMETHOD(get_SocietyNCD)(BSTR* pVal) override;
  STDMETHOD(put_SocietyNCD)(BSTR newVal) override;
  STDMETHOD(get_KaishaNCD)(BSTR* pVal) override;
  STDMETHOD(put_KaishaNCD)(BSTR newVal) override;
  STDMETHOD(get_SoshikiKbn)(BSTR* pVal) override;
  STDMETHOD(put_SoshikiKbn)(BSTR newVal) override;
  STDMETHOD(get_JobID)(BSTR* pVal) override;
  STDMETHOD(put_JobID)(BSTR newVal) override;
  STDMETHOD(get_ExecDone)(LONG* pVal) override;
  STDMETHOD(put_ExecDone)(LONG newVal) override;
  STDMETHOD(get_Command)(BSTR* pVal) override;
  STDMETHOD(put_Command)(BSTR newVal) override;
  STDMETHOD(get_DLID)(BSTR* pVal) override;
  STDMETHOD(put_DLID)(BSTR newVal) override;
  STDMETHOD(get_DebugLogMode)(LONG* pVal) override;
  STDMETHOD(put_DebugLogMode)(LONG newVal) override;
  STDMETHOD(get_WorkFolder)(BSTR* pVal) override;
  STDMETHOD(put_WorkFolder)(BSTR newVal) override;
  STDMETHOD(get_Error_RetryCount)(LONG* pVal) override;
  STDMETHOD(put_Error_RetryCount)(LONG newVal) override;
  STDMETHOD(get_Error_RetryWaitTime)(LONG* pVal) override;
  STDMETHOD(put_Error_RetryWaitTime)(LONG newVal) override;
  STDMETHOD(get_ConnectTimeOut)(LONG* pVal) override;
  STDMETHOD(put_ConnectTimeOut)(LONG newVal) override;
  STDMETHOD(get_MultiplexExec)(LONG* pVal) override;
  STDMETHOD(put_MultiplexExec)(LONG newVal) override;
  STDMETHOD(get_SessionID)(BSTR* pVal) override;
  STDMETHOD(put_SessionID)(BSTR newVal) override;
  STDMETHOD(get_PollingRetryCount)(LONG* pVal) override;
  STDMETHOD(put_PollingRetryCount)(LONG newVal) override;
  STDMETHOD(get_PollingRetryWaitTime)(LONG* pVal) override;
  STDMETHOD(put_PollingRetryWaitTime)(LONG newVal) override;

  // IOleControl
  STDMETHOD(GetControlInfo)(CONTROLINFO* pCI) override;
  STDMETHOD(OnMnemonic)(MSG* pMsg) override;
  STDMETHOD(OnAmbientPropertyChange)(DISPID dispid) override;
  STDMETHOD(FreezeEvents)(BOOL bFreeze) override;

  // IOleObject
  STDMETHOD(SetClientSite)(IOleClientSite* pClientSite) override;
  STDMETHOD(GetClientSite)(IOleClientSite** ppClientSite) override;
  STDMETHOD(SetHostNames)(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override;
  STDMETHOD(Close)(DWORD dwSaveOption) override;
  STDMETHOD(SetMoniker)(DWORD dwWhichMoniker, IMoniker* pmk) override;
  STDMETHOD(GetMoniker)(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
  STDMETHOD(InitFromData)(IDataObject* pDataObject, BOOL fCreation, DWORD dwReserved) override;
  STDMETHOD(GetClipboardData)(DWORD dwReserved, IDataObject** ppDataObject) override;
  STDMETHOD(DoVerb)(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex,
                    HWND hwndParent, LPCRECT lprcPosRect) override;
  STDMETHOD(EnumVerbs)(IEnumOLEVERB** ppEnumOleVerb) override;
  STDMETHOD(Update)() override;
  STDMETHOD(IsUpToDate)() override;
  STDMETHOD(GetUserClassID)(CLSID* pClsid) override;
  STDMETHOD(GetUserType)(DWORD dwFormOfType, LPOLESTR* pszUserType) override;
  STDMETHOD(SetExtent)(DWORD dwDrawAspect, SIZEL* psizel) override;
  STDMETHOD(GetExtent)(DWORD dwDrawAspect, SIZEL* psizel) override;
  STDMETHOD(Advise)(IAdviseSink* pAdvSink, DWORD* pdwConnection) override;
  STDMETHOD(Unadvise)(DWORD dwConnection) override;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** ppenumAdvise) override;
  STDMETHOD(GetMiscStatus)(DWORD dwAspect, DWORD* pdwStatus) override;
  STDMETHOD(SetColorScheme)(LOGPALETTE* pLogpal) override;

  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  // IConnectionPointContainer
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override;

  // IProvideClassInfo2
  STDMETHOD(GetClassInfo)(ITypeInfo** ppTI) override;
  STDMETHOD(GetGUID)(DWORD dwGuidKind, GUID* pGUID) override;

  // IObjectWithSite
  STDMETHOD(SetSite)(IUnknown* pUnkSite) override;
  STDMETHOD(GetSite)(REFIID riid, void** ppvSite) override;

  // IObjectSafety
  STDMETHOD(GetInterfaceSafetyOptions)(REFIID riid, DWORD* pdwSupportedOptions,
                                       DWORD* pdwEnabledOptions) override;
  STDMETHOD(SetInterfaceSafetyOptions)(REFIID riid, DWORD dwOptionSetMask,
                                       DWORD dwEnabledOptions) override;

  // IPersistPropertyBag
  STDMETHOD(GetClassID)(CLSID* pClassID) override;
  STDMETHOD(InitNew)() override;
  STDMETHOD(Load)(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
  STDMETHOD(Save)(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

 public:
  HANDLE m_hMutex;

  // Stock property values.
  BSTR m_bstrCaption;
  LONG m_nDrawMode;
  LONG m_nDrawStyle;
  BOOL m_bEnabled;
  BSTR m_bstrText;

  // Status window click members (cleared when the window is set up). The page's thread sets
  // them, the display thread reads them.
  std::atomic<int> m_Button1Click;
  std::atomic<int> m_Button2Click;
  std::atomic<int> m_Button3Click;
  std::atomic<int> m_CloseClick;

  int m_MultiplexExec;
  std::atomic<int> m_GamenMode;
  int m_GamenStep;  // under the window model's lock
  int m_JobKind;
  int m_MainThreadError;
  std::atomic<int> m_ExecDone;
  // ExecDone holds a 1 that the end of a run wrote after the page last wrote it. Both change
  // only under JobFront_Lock(), as does the page's write (SetExecDoneFor, put_ExecDone).
  int m_ExecDoneByEnd;

  // Status window (dialog 104) and the command dispatcher: statuswnd*.cpp, command*.cpp.
  // The window's members below, and m_GamenStep, change only under plat::WindowLock(): the
  // page's thread lays out a command's first screen while the display thread may draw.
  struct CtrlRect {
    int x, y, cx, cy;
  };
  HWND m_hWnd;
  CBitmapButton m_Button1;
  CBitmapButton m_Button2;
  CBitmapButton m_Button3;
  CBitmapButton m_CloseButton;
  HWND m_Animate;
  CtrlRect m_CtrlRect[40];  // by item id - 200

  HWND CreateStatusWindow(HWND parent);
  void DestroyStatusWindow();
  static INT_PTR StatusDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCtlColorStatic(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnButton1Click(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnButton2Click(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnButton3Click(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCloseClick(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  void ClearClickFlags();
  void InitStatusWindow(int mode);
  void SetupStatusControls();
  void ChangeGamenMode(int mode);
  void SetButtonImage(int button, int imageSet);
  void ShowButton(int button, int show, int enable);
  void SetProgressBar(int bar, int percent);
  void ResetProgressBars();
  void SetCtrlText(int id, const char* text);
  void GetCtrlClientRect(HWND item, CtrlRect* rect);
  void MoveCtrlToRect(const CtrlRect* item, const CtrlRect* marker, int id);
  // Starts the job of `kind` (1-3; any other: the display thread only) as the current job
  // (JobFront_Current): its own display thread (one left by an earlier job is stopped first),
  // its first screen, its front thread. Returns 0.
  int StartJob(int kind);
  void EndDisplayThread();
  // The display thread of `job` tells the page that the run is over: ExecDone reads 1, unless a
  // later job command has been taken meanwhile.
  void SetExecDoneFor(int job);
  char m_Command[256];
  char m_RequestVersion[16];
  int m_ComServer_Port;
  int m_ComServer_HttpOrHttps;
  char m_ComServer[256];
  char m_ComServerPath[256];
  char m_UserID[256];
  char m_SocietyNCD[256];
  char m_KaishaNCD[256];
  char m_SoshikiKbn[16];
  int m_ProxyMode;
  char m_ProxyAddr[256];
  int m_ProxyPort;
  char m_ProxyUser[64];
  char m_ProxyPassword[64];
  char m_JobID[64];
  char m_DLID[64];
  char m_WorkFolder[256];
  int m_DebugLogMode;
  int m_DebugLogSign;
  int m_DebugLogByte1;
  int m_DebugLogByte0;
  int m_ConnectTimeOut;
  int m_Error_RetryCount;
  int m_Error_RetryWaitTime;
  int m_DebugLogValue;
  BSTR m_DebugStatusString;
  char m_SessionID[128];
  int m_PollingRetryCount;
  int m_PollingRetryWaitTime;

 private:
  void SetDefaults();
  void CrackComServer(const char* url);

  std::atomic<ULONG> m_dwRef;
  int m_SecondInstance;       // found the mutex existing at construction
  IOleClientSite* m_spClientSite;
  IUnknown* m_spUnkSite;
  SIZEL m_sizeExtent;
  DWORD m_dwSafetyEnabled;
  BOOL m_bFreezeEvents;
  plat::ConnectionPoint* m_cpEvents;
  plat::ConnectionPoint* m_cpPropNotify;
};

// Text helpers of the property code: a wide value converted with the ANSI code page into a
// member of `size` bytes (cut at a character boundary), and a member back to a new BSTR.
void PelboprnPutText(char* member, int size, BSTR value);
BSTR PelboprnGetText(const char* member);
