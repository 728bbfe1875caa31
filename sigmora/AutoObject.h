// The automation object base of the library's classes: reference count and module lock,
// IDispatch from the class's member table, creation through a class factory with the class's
// Initialize, and the turning of an escaping exception into a failing HRESULT with error
// information (description = the message, source = the class's ProgID).
#pragma once

#include <atomic>
#include <new>
#include <string>

#include "Exceptions.h"
#include "Sigmora_TLB.h"
#include "ole.h"

plat::ComModule& SigmoraModule();

// Sets the thread's error information; `message` is in the ANSI code page.
void SetOleErrorInfo(const std::string& message, const char* source);

namespace plat {
// The library's interfaces travel in variants as IDispatch.
template <class I>
struct DispOutIface {
  static constexpr bool ok = true;
  static constexpr VARTYPE vt = VT_DISPATCH;
  static void put(VARIANT* r, I* x) { r->vt = VT_DISPATCH; r->pdispVal = x; }
  static void drop(I*& x) { if (x) x->Release(); }
};
template <> struct DispOut<IQrvWebSignError*> : DispOutIface<IQrvWebSignError> {};
template <> struct DispOut<IQrvWebSignCertificate*> : DispOutIface<IQrvWebSignCertificate> {};
}  // namespace plat

template <class Derived, class Iface>
class TAutoObject : public plat::DispatchImpl<Derived, Iface> {
 public:
  TAutoObject() { SigmoraModule().Lock(); }
  virtual ~TAutoObject() { SigmoraModule().Unlock(); }
  TAutoObject(const TAutoObject&) = delete;
  TAutoObject& operator=(const TAutoObject&) = delete;

  // The platform's initialisation hook, run once after construction.
  virtual void Initialize() {}

  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, Derived::InterfaceId()))
      *object = static_cast<Iface*>(this);
    else
      *object = static_cast<Derived*>(this)->QueryOther(riid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }

  // Class factory entry: a new object, initialised, answering `riid`.
  static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Derived* obj = new (std::nothrow) Derived();
    if (!obj) return E_OUTOFMEMORY;
    obj->AddRef();
    HRESULT hr = obj->Safe([&] { obj->Initialize(); });
    if (SUCCEEDED(hr)) hr = obj->QueryInterface(riid, object);
    obj->Release();
    return hr;
  }

  // Runs `body`; an exception that escapes it becomes a failing HRESULT with error info.
  template <class F>
  HRESULT Safe(F&& body) {
    try {
      body();
      return S_OK;
    } catch (const EOleException& e) {
      SetOleErrorInfo(e.Message, Derived::ProgID());
      return FAILED(e.ErrorCode) ? e.ErrorCode : E_UNEXPECTED;
    } catch (const Exception& e) {
      SetOleErrorInfo(e.Message, Derived::ProgID());
      return E_UNEXPECTED;
    } catch (const std::bad_alloc&) {
      SetOleErrorInfo("Out of memory", Derived::ProgID());
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      SetOleErrorInfo(e.what(), Derived::ProgID());
      return E_UNEXPECTED;
    }
  }

  // Interfaces besides IUnknown, IDispatch and the class's own; none by default.
  void* QueryOther(REFIID) { return nullptr; }

 private:
  std::atomic<ULONG> refs_{0};
};
