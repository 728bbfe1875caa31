// Class factories of in-process servers.
#include "comobj.h"

namespace plat {

// Both IUnknown and IClassFactory resolve to this same object and add a reference; any other
// interface sets *object to null and fails.
HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Only the 0-to-1 step locks the module, and Release unlocks at zero, so a held factory adds one
// module lock however many references it has.
ULONG ClassFactory::AddRef() {
  ULONG r = ++refs_;
  if (r == 1) module_.Lock();  // a factory someone holds keeps its library loaded
  return r;
}

ULONG ClassFactory::Release() {
  ULONG r = --refs_;
  if (r == 0) module_.Unlock();
  return r;
}

// *object is cleared first so that it stays null if create_ fails without setting it.
HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // An aggregating caller must ask for the inner object's own IUnknown.
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  return create_(outer, riid, object);
}

// These locks are counted apart from refs_, so each TRUE must be paired with a FALSE.
HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) module_.Lock();
  else module_.Unlock();
  return S_OK;
}

// The first factory whose clsid matches answers through its own QueryInterface, so a known class
// asked for an unsupported interface gives E_NOINTERFACE, not CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassObjectFrom(ClassFactory* const* factories, size_t count, REFCLSID clsid,
                           REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (size_t i = 0; i < count; ++i)
    if (IsEqualCLSID(factories[i]->clsid(), clsid)) return factories[i]->QueryInterface(riid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace plat
