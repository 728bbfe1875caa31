// The small COM interfaces the control answers itself: embedding as a windowless host needs
// it, error info support, connection points, class information, site and scripting safety.
#include "pelboprn.h"

// ---- IOleControl ----------------------------------------------------------------------------
HRESULT Cpelboprn::GetControlInfo(CONTROLINFO* pCI) {
  // No accelerator table is reported, and OnMnemonic is not implemented, so the host routes no
  // mnemonic keys to the control.
  if (pCI == NULL) return E_POINTER;
  pCI->hAccel = NULL;
  pCI->cAccel = 0;
  pCI->dwFlags = 0;
  return S_OK;
}
HRESULT Cpelboprn::OnMnemonic(MSG* pMsg) { return E_NOTIMPL; }
HRESULT Cpelboprn::OnAmbientPropertyChange(DISPID dispid) { return S_OK; }
HRESULT Cpelboprn::FreezeEvents(BOOL bFreeze) {
  m_bFreezeEvents = bFreeze;
  return S_OK;
}

// ---- IOleObject -----------------------------------------------------------------------------
HRESULT Cpelboprn::SetClientSite(IOleClientSite* pClientSite) {
  // The new site is AddRef'd before the old one is released. Passing the same site again therefore
  // never drops it to zero in between, and passing NULL just releases the old site.
  if (pClientSite) pClientSite->AddRef();
  if (m_spClientSite) m_spClientSite->Release();
  m_spClientSite = pClientSite;
  return S_OK;
}
HRESULT Cpelboprn::GetClientSite(IOleClientSite** ppClientSite) {
  if (ppClientSite == NULL) return E_POINTER;
  *ppClientSite = m_spClientSite;
  if (m_spClientSite) m_spClientSite->AddRef();
  return S_OK;
}
HRESULT Cpelboprn::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }
HRESULT Cpelboprn::Close(DWORD dwSaveOption) {
  // The host closes the object before releasing it: the status window goes with it.
  DestroyStatusWindow();
  return S_OK;
}
HRESULT Cpelboprn::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
HRESULT Cpelboprn::GetMoniker(DWORD, DWORD, IMoniker** ppmk) {
  if (ppmk) *ppmk = NULL;
  return E_NOTIMPL;
}
HRESULT Cpelboprn::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT Cpelboprn::GetClipboardData(DWORD, IDataObject** ppDataObject) {
  if (ppDataObject) *ppDataObject = NULL;
  return E_NOTIMPL;
}
// Activation verbs create the status window once, guarded by m_hWnd, and only when the host gives
// a parent. Unknown verbs are split by sign: a positive verb gets OLEOBJ_S_INVALIDVERB, while a
// negative one such as OLEIVERB_OPEN (-2) gets E_NOTIMPL.
HRESULT Cpelboprn::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent,
                          LPCRECT) {
  switch (iVerb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      // Activation creates the status window (dialog 104); an inert control's window is
      // created but not set up.
      if (m_hWnd == NULL && hwndParent != NULL) CreateStatusWindow(hwndParent);
      return S_OK;
    case OLEIVERB_HIDE:
      return S_OK;
    default:
      return iVerb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}
// OLE_S_USEREG tells the caller to take the verbs and the user type from the registry.
HRESULT Cpelboprn::EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) {
  if (ppEnumOleVerb) *ppEnumOleVerb = NULL;
  return OLE_S_USEREG;
}
HRESULT Cpelboprn::Update() { return S_OK; }
HRESULT Cpelboprn::IsUpToDate() { return S_OK; }
HRESULT Cpelboprn::GetUserClassID(CLSID* pClsid) {
  if (pClsid == NULL) return E_POINTER;
  *pClsid = CLSID_pelboprn;
  return S_OK;
}
HRESULT Cpelboprn::GetUserType(DWORD, LPOLESTR* pszUserType) {
  if (pszUserType) *pszUserType = NULL;
  return OLE_S_USEREG;
}
// Only the content aspect is accepted. The stored extent is what GetExtent returns, and it starts
// at 5080 by 5080 from the constructor.
HRESULT Cpelboprn::SetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
  if (psizel == NULL) return E_POINTER;
  if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
  m_sizeExtent = *psizel;
  return S_OK;
}
HRESULT Cpelboprn::GetExtent(DWORD dwDrawAspect, SIZEL* psizel) {
  if (psizel == NULL) return E_POINTER;
  if (dwDrawAspect != DVASPECT_CONTENT) return E_FAIL;
  *psizel = m_sizeExtent;
  return S_OK;
}
// No advise sinks are kept: Advise refuses, and Unadvise reports that there is no connection.
HRESULT Cpelboprn::Advise(IAdviseSink*, DWORD* pdwConnection) {
  if (pdwConnection) *pdwConnection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT Cpelboprn::Unadvise(DWORD) { return OLE_E_NOCONNECTION; }
HRESULT Cpelboprn::EnumAdvise(IEnumSTATDATA** ppenumAdvise) {
  if (ppenumAdvise) *ppenumAdvise = NULL;
  return E_NOTIMPL;
}
HRESULT Cpelboprn::GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) {
  if (pdwStatus == NULL) return E_POINTER;
  *pdwStatus = _GetMiscStatus();
  return S_OK;
}
HRESULT Cpelboprn::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- ISupportErrorInfo ----------------------------------------------------------------------
HRESULT Cpelboprn::InterfaceSupportsErrorInfo(REFIID riid) {
  // Error info is claimed only for Ipelboprn. Every other IID gets S_FALSE.
  return IsEqualIID(riid, IID_Ipelboprn) ? S_OK : S_FALSE;
}

// ---- connection points (nothing is ever fired on _IpelboprnEvents) --------------------------
HRESULT Cpelboprn::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  // The enumerator always lists the two points in a fixed order: events first, then property
  // notify.
  IConnectionPoint* points[2] = {m_cpEvents, m_cpPropNotify};
  return plat::CreateConnectionPointEnum(points, 2, ppEnum);
}
HRESULT Cpelboprn::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (ppCP == NULL) return E_POINTER;
  *ppCP = NULL;
  // The point that is handed out gets a reference, which the caller releases. Other IIDs leave
  // *ppCP NULL.
  if (IsEqualIID(riid, DIID__IpelboprnEvents)) *ppCP = m_cpEvents;
  else if (IsEqualIID(riid, IID_IPropertyNotifySink)) *ppCP = m_cpPropNotify;
  else return CONNECT_E_NOCONNECTION;
  (*ppCP)->AddRef();
  return S_OK;
}

// ---- IProvideClassInfo2 ---------------------------------------------------------------------
HRESULT Cpelboprn::GetClassInfo(ITypeInfo** ppTI) {
  if (ppTI) *ppTI = NULL;
  return E_NOTIMPL;  // the type information is kept as static tables, not as ITypeInfo
}
// Only the default source dispinterface kind is answered. Any other kind gets IID_NULL and
// E_INVALIDARG.
HRESULT Cpelboprn::GetGUID(DWORD dwGuidKind, GUID* pGUID) {
  if (pGUID == NULL) return E_POINTER;
  if (dwGuidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
    *pGUID = IID_NULL;
    return E_INVALIDARG;
  }
  *pGUID = DIID__IpelboprnEvents;
  return S_OK;
}

// ---- IObjectWithSite ------------------------------------------------------------------------
HRESULT Cpelboprn::SetSite(IUnknown* pUnkSite) {
  if (pUnkSite) pUnkSite->AddRef();
  if (m_spUnkSite) m_spUnkSite->Release();
  m_spUnkSite = pUnkSite;
  return S_OK;
}
// Forwards to the site's own QueryInterface. With no site set, it returns E_FAIL.
HRESULT Cpelboprn::GetSite(REFIID riid, void** ppvSite) {
  if (ppvSite == NULL) return E_POINTER;
  *ppvSite = NULL;
  if (m_spUnkSite == NULL) return E_FAIL;
  return m_spUnkSite->QueryInterface(riid, ppvSite);
}

// ---- IObjectSafety --------------------------------------------------------------------------
// Safe for untrusted callers and data: the service's own page relies on it.
#define PELBOPRN_SAFETY (INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA)

// Options are reported only for IIDs that this object's QueryInterface answers, and the probe
// reference is released at once. The enabled value reflects past SetInterfaceSafetyOptions calls.
HRESULT Cpelboprn::GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                             DWORD* pdwEnabledOptions) {
  if (pdwSupportedOptions == NULL || pdwEnabledOptions == NULL) return E_POINTER;
  IUnknown* p = NULL;
  HRESULT hr = QueryInterface(riid, (void**)&p);
  if (FAILED(hr)) {
    *pdwSupportedOptions = 0;
    *pdwEnabledOptions = 0;
    return hr;
  }
  p->Release();
  *pdwSupportedOptions = PELBOPRN_SAFETY;
  *pdwEnabledOptions = m_dwSafetyEnabled;
  return S_OK;
}

HRESULT Cpelboprn::SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) {
  IUnknown* p = NULL;
  // Any QueryInterface failure is reported as E_NOINTERFACE.
  if (FAILED(QueryInterface(riid, (void**)&p))) return E_NOINTERFACE;
  p->Release();
  // A mask with a bit outside the two supported options fails and changes nothing.
  if (dwOptionSetMask & ~PELBOPRN_SAFETY) return E_FAIL;
  // Only the bits in the mask are replaced. Worked example: starting from 0, mask both bits with
  // enabled holding only the caller bit, and the result is the caller bit alone. A later mask of
  // the data bit with enabled 0 leaves the caller bit unchanged.
  m_dwSafetyEnabled = (m_dwSafetyEnabled & ~dwOptionSetMask) | (dwOptionSetMask & dwEnabledOptions);
  return S_OK;
}
