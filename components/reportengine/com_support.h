// Small helpers of the engine's COM face: the module's lock count, error information for a
// failure, texts handed out as BSTRs, and the reference counting its objects share.
#pragma once

#include <atomic>
#include <string>

#include "comobj.h"
#include "dispimpl.h"

namespace reportengine {

plat::ComModule& Module();

// Sets the thread's error information (source "Report engine", `description`), returns `hr`.
HRESULT Fail(HRESULT hr, const char* description);

// A new BSTR in *out; E_POINTER without `out`, E_OUTOFMEMORY when it cannot be made.
HRESULT HandOutText(const std::u16string& text, BSTR* out);
HRESULT HandOutUtf8(const std::string& text, BSTR* out);

// IUnknown for an object that answers IUnknown, IDispatch and `iid` through one dispatch
// interface; each live object holds a module lock.
template <class Derived, class Iface>
class DispatchObject : public plat::DispatchImpl<Derived, Iface> {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, Derived::InterfaceId())) {
      *object = static_cast<Iface*>(this);
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  DispatchObject() { Module().Lock(); }
  virtual ~DispatchObject() { Module().Unlock(); }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace reportengine
