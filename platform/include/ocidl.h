// Control interfaces of the platform layer: persistence through property bags, scripting
// safety, connection points, class information, sites and the OLE embedding interfaces a
// windowless host talks to.
#pragma once

#include "oleauto.h"
#include "winuser.h"

// ---- property bags ------------------------------------------------------------------------
struct IErrorLog : IUnknown {
  // The excep block carries the error for the named property, so a control can report a failed
  // property while Load keeps going.
  STDMETHOD(AddError)(LPCOLESTR property, EXCEPINFO* excep) = 0;
};

struct IPropertyBag : IUnknown {
  // `value->vt` VT_EMPTY lets the bag answer in its own type; otherwise it converts.
  // E_INVALIDARG when the bag holds no such property.
  STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  // The value is an input despite the non-const pointer; the bag keeps its own copy of the value
  // it is given.
  STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) = 0;
};

struct IPersist : IUnknown {
  // Writes the object's class identifier into clsid, which a host can compare with IsEqualCLSID or
  // == from objbase.h.
  STDMETHOD(GetClassID)(CLSID* clsid) = 0;
};

// Deriving from IPersist puts GetClassID right after the three IUnknown methods, so InitNew, Load
// and Save follow it in the Windows vtable order.
struct IPersistPropertyBag : IPersist {
  // A freshly created control gets either InitNew or Load, once, before it is used; the two are
  // alternatives, not steps.
  STDMETHOD(InitNew)() = 0;
  STDMETHOD(Load)(IPropertyBag* bag, IErrorLog* log) = 0;
  // clear_dirty asks the object to mark itself saved afterwards; save_all asks for every property
  // rather than only those differing from defaults.
  STDMETHOD(Save)(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) = 0;
};

extern const IID IID_IErrorLog;
extern const IID IID_IPropertyBag;
extern const IID IID_IPersist;
extern const IID IID_IPersistPropertyBag;

// ---- scripting safety ---------------------------------------------------------------------
#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001u
// These are bit flags and are combined with OR; for example 0x1 | 0x2 = 0x3 claims both the caller
// and the data options.
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002u
#define INTERFACE_USES_DISPEX 0x00000004u
#define INTERFACE_USES_SECURITY_MANAGER 0x00000008u

struct IObjectSafety : IUnknown {
  // supported receives every option bit the object can honour for riid; enabled receives the ones
  // now switched on.
  STDMETHOD(GetInterfaceSafetyOptions)(REFIID riid, DWORD* supported, DWORD* enabled) = 0;
  // Only the bits in mask change; with mask 0x3 and enabled 0x1 the untrusted-caller option turns
  // on and the untrusted-data option turns off.
  STDMETHOD(SetInterfaceSafetyOptions)(REFIID riid, DWORD mask, DWORD enabled) = 0;
};
extern const IID IID_IObjectSafety;

// ---- connection points --------------------------------------------------------------------
struct IConnectionPointContainer;

// One live connection: pUnk is the sink given to Advise and dwCookie the number Advise handed back
// for it.
typedef struct tagCONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
} CONNECTDATA, *LPCONNECTDATA;

struct IEnumConnections : IUnknown {
  // out must have room for count entries; fetched receives how many were filled, and fewer than
  // count means the end was reached.
  STDMETHOD(Next)(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
  STDMETHOD(Skip)(ULONG count) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnections** out) = 0;
};

struct IConnectionPoint : IUnknown {
  STDMETHOD(GetConnectionInterface)(IID* iid) = 0;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** out) = 0;
  // The cookie written here is the only key Unadvise accepts; the CONNECT_E_* codes in objbase.h
  // describe refusals.
  STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) = 0;
  STDMETHOD(Unadvise)(DWORD cookie) = 0;
  STDMETHOD(EnumConnections)(IEnumConnections** out) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  STDMETHOD(Next)(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
  STDMETHOD(Skip)(ULONG count) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnectionPoints** out) = 0;
};

struct IConnectionPointContainer : IUnknown {
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** out) = 0;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** out) = 0;
};

// OnRequestEdit comes before a property changes and may refuse it; OnChanged comes after the
// change has happened.
struct IPropertyNotifySink : IUnknown {
  STDMETHOD(OnChanged)(DISPID id) = 0;
  STDMETHOD(OnRequestEdit)(DISPID id) = 0;
};

extern const IID IID_IEnumConnections;
extern const IID IID_IConnectionPoint;
extern const IID IID_IEnumConnectionPoints;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IPropertyNotifySink;

// ---- class information and sites ----------------------------------------------------------
#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1u

struct IProvideClassInfo : IUnknown {
  STDMETHOD(GetClassInfo)(ITypeInfo** info) = 0;
};
struct IProvideClassInfo2 : IProvideClassInfo {
  // With GUIDKIND_DEFAULT_SOURCE_DISP_IID, guid receives the IID of the object's default outgoing
  // dispatch interface.
  STDMETHOD(GetGUID)(DWORD kind, GUID* guid) = 0;
};
struct IObjectWithSite : IUnknown {
  STDMETHOD(SetSite)(IUnknown* site) = 0;
  STDMETHOD(GetSite)(REFIID riid, void** site) = 0;
};

extern const IID IID_IProvideClassInfo;
extern const IID IID_IProvideClassInfo2;
extern const IID IID_IObjectWithSite;

// ---- OLE embedding ------------------------------------------------------------------------
typedef struct tagSIZEL {
  LONG cx;
  LONG cy;
} SIZEL, *LPSIZEL;
#ifndef VS_RECT_DEFINED  // also declared by the window model (winwindow.h)
#define VS_RECT_DEFINED
// The guard keeps this and the window model's RECT from being defined twice, so the two
// definitions must keep the same four LONG fields in this order.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
#endif
// Forward declarations only: these types are used just through pointers, so no layout is needed
// here.
typedef struct tagMSG MSG, *LPMSG;             // no message loop exists in a windowless host
typedef struct tagLOGPALETTE LOGPALETTE;
typedef struct tagCONTROLINFO {
  // The caller sets cb to sizeof(CONTROLINFO) before calling GetControlInfo.
  ULONG cb;
  void* hAccel;
  USHORT cAccel;
  DWORD dwFlags;
} CONTROLINFO, *LPCONTROLINFO;

struct IMoniker;
struct IDataObject;
struct IEnumOLEVERB;
struct IAdviseSink;
struct IEnumSTATDATA;
struct IOleContainer;

struct IOleClientSite : IUnknown {
  STDMETHOD(SaveObject)() = 0;
  STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** out) = 0;
  STDMETHOD(GetContainer)(IOleContainer** out) = 0;
  STDMETHOD(ShowObject)() = 0;
  STDMETHOD(OnShowWindow)(BOOL show) = 0;
  STDMETHOD(RequestNewObjectLayout)() = 0;
};

// Bits of the status that GetMiscStatus writes; a host tests them with AND.
#define OLEMISC_RECOMPOSEONRESIZE 0x1u
#define OLEMISC_CANTLINKINSIDE 0x10u
#define OLEMISC_INSIDEOUT 0x80u
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100u
// When set, the host must call SetClientSite before InitNew or Load.
#define OLEMISC_SETCLIENTSITEFIRST 0x20000u
#define DVASPECT_CONTENT 1u
#define OLECLOSE_SAVEIFDIRTY 0u
#define OLECLOSE_NOSAVE 1u
#define OLECLOSE_PROMPTSAVE 2u
// Zero and positive numbers are the object's own verbs; the negative ones are the standard verbs a
// host passes to DoVerb.
#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_OPEN (-2)
#define OLEIVERB_HIDE (-3)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_INPLACEACTIVATE (-5)

struct IOleObject : IUnknown {
  STDMETHOD(SetClientSite)(IOleClientSite* site) = 0;
  STDMETHOD(GetClientSite)(IOleClientSite** site) = 0;
  STDMETHOD(SetHostNames)(LPCOLESTR app, LPCOLESTR object) = 0;
  STDMETHOD(Close)(DWORD save_option) = 0;
  STDMETHOD(SetMoniker)(DWORD which, IMoniker* moniker) = 0;
  STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker** out) = 0;
  STDMETHOD(InitFromData)(IDataObject* data, BOOL creation, DWORD reserved) = 0;
  STDMETHOD(GetClipboardData)(DWORD reserved, IDataObject** out) = 0;
  STDMETHOD(DoVerb)(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                    LPCRECT pos) = 0;
  STDMETHOD(EnumVerbs)(IEnumOLEVERB** out) = 0;
  STDMETHOD(Update)() = 0;
  STDMETHOD(IsUpToDate)() = 0;
  STDMETHOD(GetUserClassID)(CLSID* clsid) = 0;
  STDMETHOD(GetUserType)(DWORD form, LPOLESTR* type) = 0;
  STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) = 0;
  STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) = 0;
  STDMETHOD(Advise)(IAdviseSink* sink, DWORD* cookie) = 0;
  STDMETHOD(Unadvise)(DWORD cookie) = 0;
  STDMETHOD(EnumAdvise)(IEnumSTATDATA** out) = 0;
  // aspect is normally DVASPECT_CONTENT; status receives the OLEMISC_* bits above.
  STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) = 0;
  STDMETHOD(SetColorScheme)(LOGPALETTE* palette) = 0;
};

struct IOleControl : IUnknown {
  STDMETHOD(GetControlInfo)(CONTROLINFO* info) = 0;
  STDMETHOD(OnMnemonic)(MSG* msg) = 0;
  STDMETHOD(OnAmbientPropertyChange)(DISPID id) = 0;
  STDMETHOD(FreezeEvents)(BOOL freeze) = 0;
};

extern const IID IID_IOleClientSite;
extern const IID IID_IOleObject;
extern const IID IID_IOleControl;
// Interfaces a windowed host would use; declared by identifier only (no object of this layer
// implements them).
extern const IID IID_IOleWindow;
// These identifiers exist so that a QueryInterface caller can name them and compare them with
// riid.
extern const IID IID_IOleInPlaceObject;
extern const IID IID_IOleInPlaceObjectWindowless;
extern const IID IID_IOleInPlaceActiveObject;
extern const IID IID_IViewObject;
extern const IID IID_IViewObject2;
extern const IID IID_IViewObjectEx;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IPersistStorage;
extern const IID IID_IDataObject;
extern const IID IID_IQuickActivate;
extern const IID IID_ISpecifyPropertyPages;
extern const IID IID_IServiceProvider;
