// COM base of the platform layer: GUIDs, HRESULT codes, IUnknown, class factories, apartments,
// object creation through the registry, task memory and the in-process running object table.
//
// Interfaces are C++ abstract classes whose virtual methods stand in the Windows order, so that
// a vtable of this layer reads like the one a Windows caller expects.
#pragma once

#include <cstring>

#include "wintypes.h"

#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name

typedef LONG SCODE;
typedef DWORD LCID;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

// ---- GUIDs --------------------------------------------------------------------------------
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

extern const IID IID_NULL;
#define CLSID_NULL IID_NULL
#define GUID_NULL IID_NULL

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case; returns the characters written with the
// terminator (39), or 0 when `max` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int max);
// Same text in a CoTaskMemAlloc block.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* out);
HRESULT StringFromIID(REFIID iid, LPOLESTR* out);
// Braced GUID text to GUID (CO_E_CLASSSTRING / E_INVALIDARG on a bad text). CLSIDFromString
// also accepts a ProgID, as on Windows.
HRESULT IIDFromString(LPCOLESTR text, LPIID out);
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);
// ProgID -> HKCR\<ProgID>\CLSID (REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when missing).
HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID out);
// HKCR\CLSID\{...}\ProgID, in a CoTaskMemAlloc block.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out);

// ---- HRESULT ------------------------------------------------------------------------------
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define MAKE_SCODE(sev, fac, code) MAKE_HRESULT(sev, fac, code)
#define HRESULT_FROM_WIN32(x)                                                        \
  ((HRESULT)(x) <= 0 ? ((HRESULT)(x))                                                \
                     : ((HRESULT)(((uint32_t)(x) & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | \
                                  0x80000000u)))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define NOERROR S_OK
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_ABORT ((HRESULT)0x80004004u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_PENDING ((HRESULT)0x8000000Au)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_ACCESSDENIED ((HRESULT)0x80070005u)
#define E_HANDLE ((HRESULT)0x80070006u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106u)
#define OLE_E_ADVISENOTSUPPORTED ((HRESULT)0x80040003u)
#define OLE_E_NOCONNECTION ((HRESULT)0x80040004u)
#define OLE_S_USEREG ((HRESULT)0x00040000u)
#define OLEOBJ_E_NOVERBS ((HRESULT)0x80040180u)
#define OLEOBJ_S_INVALIDVERB ((HRESULT)0x00040180u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)
#define REGDB_E_READREGDB ((HRESULT)0x80040150u)
#define REGDB_E_WRITEREGDB ((HRESULT)0x80040151u)
#define REGDB_E_KEYMISSING ((HRESULT)0x80040152u)
#define REGDB_E_INVALIDVALUE ((HRESULT)0x80040153u)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200u)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201u)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202u)
#define SELFREG_E_TYPELIB ((HRESULT)0x80040200u)
#define SELFREG_E_CLASS ((HRESULT)0x80040201u)
#define MK_E_UNAVAILABLE ((HRESULT)0x800401E3u)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0u)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3u)
#define CO_E_APPNOTFOUND ((HRESULT)0x800401F5u)
#define CO_E_DLLNOTFOUND ((HRESULT)0x800401F8u)
#define CO_E_ERRORINDLL ((HRESULT)0x800401F9u)
#define CO_E_OBJNOTREG ((HRESULT)0x800401FBu)
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001u)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003u)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004u)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005u)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006u)
#define DISP_E_NONAMEDARGS ((HRESULT)0x80020007u)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009u)
#define DISP_E_OVERFLOW ((HRESULT)0x8002000Au)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000Du)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL ((HRESULT)0x8002000Fu)
#define TYPE_E_LIBNOTREGISTERED ((HRESULT)0x8002801Du)
#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802Bu)

// ---- IUnknown and class factories ---------------------------------------------------------
struct IUnknown {
  STDMETHOD(QueryInterface)(REFIID riid, void** object) = 0;
  STDMETHOD_(ULONG, AddRef)() = 0;
  STDMETHOD_(ULONG, Release)() = 0;

 protected:
  ~IUnknown() = default;  // objects go through Release, never delete on an interface
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) = 0;
  STDMETHOD(LockServer)(BOOL lock) = 0;
};

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

// Signatures of an in-process server's exports (looked up with dlsym by name).
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT (*LPFNCANUNLOADNOW)();
typedef HRESULT (*LPFNREGISTERSERVER)();
typedef HRESULT (*LPFNDLLINSTALL)(BOOL install, LPCWSTR command_line);

// ---- apartments ---------------------------------------------------------------------------
// Per thread, counted: the first CoInitialize(Ex) of a thread gives S_OK, each further one
// S_FALSE (each needs its CoUninitialize), another concurrency model RPC_E_CHANGED_MODE.
// Every call below that creates or finds objects needs an initialised thread
// (CO_E_NOTINITIALIZED otherwise), as on Windows.
typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
} COINIT;
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize(void);
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize(void);

// ---- creation -----------------------------------------------------------------------------
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// The class objects registered in this process (CoRegisterClassObject) are asked first; then
// HKCR\CLSID\{clsid}\InprocServer32 (default value: the library's path) -> dlopen ->
// DllGetClassObject. Only in-process servers exist here: a context without
// CLSCTX_INPROC_SERVER gives REGDB_E_CLASSNOTREG. A library stays loaded until
// CoFreeUnusedLibraries finds its DllCanUnloadNow answering S_OK.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID server_info, REFIID riid,
                         LPVOID* object);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                         LPVOID* object);
void CoFreeUnusedLibraries(void);

// ---- class objects registered by the process ----------------------------------------------
typedef enum tagREGCLS {
  REGCLS_SINGLEUSE = 0,       // handed out once, then out of view (still revoked by its cookie)
  REGCLS_MULTIPLEUSE = 1,     // handed out any number of times; with CLSCTX_LOCAL_SERVER it also
                              // serves in-process requests
  REGCLS_MULTI_SEPARATE = 2,  // handed out any number of times, for the contexts given only
  REGCLS_SUSPENDED = 4,       // out of view until CoResumeClassObjects
  REGCLS_SURROGATE = 8,
} REGCLS;
// Puts `object` (a class factory, normally) in the process's class table for `clsid`: it then
// answers CoGetClassObject and CoCreateInstance for the contexts it is registered with, before
// the registry is asked; the latest registration of a class answers. The table is
// process-wide (there is no marshalling: every apartment gets the object itself). The table
// holds a reference until CoRevokeClassObject; `registration` receives the cookie.
HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD context, DWORD flags,
                              LPDWORD registration);
// CO_E_OBJNOTREG for a cookie that is not (or no longer) registered.
HRESULT CoRevokeClassObject(DWORD registration);
// Brings the registrations made with REGCLS_SUSPENDED into view.
HRESULT CoResumeClassObjects(void);

// ---- task memory --------------------------------------------------------------------------
LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);

// ---- running object table (this process only) ---------------------------------------------
#define ACTIVEOBJECT_STRONG 0x0u
#define ACTIVEOBJECT_WEAK 0x1u
// Registers `object` as the running instance of `clsid` (a strong registration holds a
// reference until revoked); `registration` receives the cookie for RevokeActiveObject.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, LPDWORD registration);
HRESULT RevokeActiveObject(DWORD registration, LPVOID reserved);
// The most recently registered live instance of `clsid`, AddRef'ed; MK_E_UNAVAILABLE if none.
HRESULT GetActiveObject(REFCLSID clsid, LPVOID reserved, IUnknown** object);
