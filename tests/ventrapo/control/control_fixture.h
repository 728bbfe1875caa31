// A page in the test process: registers the control library into a fresh layer root, creates
// controls by ProgID, loads PARAM tags and reads and writes properties by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ole.h"
#include "testsupport.h"

namespace vtptest {

// Falls back to the current directory when VS_TEST_BIN_DIR is unset; with it set to "/b" the
// result is "/b/ventrapo/control/libventrapo.so".
inline std::string LibraryPath() {
  const char* bin = getenv("VS_TEST_BIN_DIR");
  return std::string(bin ? bin : ".") + "/ventrapo/control/libventrapo.so";
}

using vstest::Sjis;

// A property bag that lives on the stack: AddRef and Release return fixed counts and never delete
// it, so it only has to outlive the Load call. QueryInterface answers nothing, and Write is not
// supported.
class Bag final : public IPropertyBag {
 public:
  std::map<std::u16string, std::u16string> params;
  STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  // Each known name comes back as a fresh BSTR copy, its length taken from the stored string. The
  // reader frees it, as VARIANT rules require. A name missing from params gives E_INVALIDARG,
  // which is how the control meets PARAM tags the page did not set.
  STDMETHOD(Read)(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    auto it = params.find(name);
    if (it == params.end()) return E_INVALIDARG;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(it->second.data(), UINT(it->second.size()));
    return S_OK;
  }
  STDMETHOD(Write)(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
};

class Control {
 public:
  // Resolves the ProgID, creates the object for IDispatch, then loads the PARAM map if the object
  // offers IPersistPropertyBag. Load runs even for the default empty map. Failures are recorded
  // with EXPECT, not ASSERT, so a failed creation leaves d_ null.
  explicit Control(const std::map<std::u16string, std::u16string>& params = {}) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"Ventrapo.pelboprn", &clsid), S_OK);
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&d_));
    EXPECT_EQ(hr, S_OK);
    IPersistPropertyBag* p = nullptr;
    if (d_ && SUCCEEDED(d_->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&p)))) {
      Bag bag;
      bag.params = params;
      EXPECT_EQ(p->Load(&bag, nullptr), S_OK);
      p->Release();
    }
  }
  ~Control() { Release(); }
  // Nulls d_ after releasing, so calling it twice, or the destructor after it, releases only once.
  // Tests call it to make the control's final release happen at a chosen point.
  void Release() {
    if (d_) d_->Release();
    d_ = nullptr;
  }
  IDispatch* get() const { return d_; }

  DISPID Id(const std::string& name) {
    // Widens each byte to one char16_t, so only ASCII names map correctly. An unknown name is
    // recorded as a failure, with the name, and yields DISPID_UNKNOWN.
    std::u16string w(name.begin(), name.end());
    LPOLESTR names[1] = {w.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(d_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << name;
    return id;
  }
  HRESULT Put(const std::string& name, VARIANT v) {
    // A property put needs its single argument named DISPID_PROPERTYPUT. The brace order is
    // rgvarg, rgdispidNamedArgs, cArgs, cNamedArgs. The caller keeps ownership of v.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&v, &named, 1, 1};
    return d_->Invoke(Id(name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
  }
  void PutText(const std::string& name, const std::u16string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The control has to copy this BSTR, because VariantClear frees it right after the put.
    v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    EXPECT_EQ(Put(name, v), S_OK);
    VariantClear(&v);
  }
  void PutLong(const std::string& name, LONG n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    EXPECT_EQ(Put(name, v), S_OK);
  }
  // The caller owns the returned VARIANT: Text clears it, and Long has nothing to free in a VT_I4.
  VARIANT Get(const std::string& name) {
    VARIANT r;
    VariantInit(&r);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(d_->Invoke(Id(name), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
    return r;
  }
  std::u16string Text(const std::string& name) {
    VARIANT r = Get(name);
    EXPECT_EQ(r.vt, VT_BSTR);
    // A null BSTR is read as the empty string.
    std::u16string s = r.bstrVal ? std::u16string(r.bstrVal, SysStringLen(r.bstrVal)) : u"";
    VariantClear(&r);
    return s;
  }
  LONG Long(const std::string& name) {
    VARIANT r = Get(name);
    EXPECT_EQ(r.vt, VT_I4);
    return r.lVal;
  }

 private:
  IDispatch* d_ = nullptr;
};

// A fresh layer root with the library registered per user, and an initialised thread.
class ControlTest : public ::testing::Test {
 protected:
  // The ScopedEnv member has already pointed VS_PLAT_ROOT at the temporary directory, so the
  // per-user install writes into that fresh root. COM is initialised only after the library is
  // registered.
  void SetUp() override {
    lib_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    install_ = reinterpret_cast<LPFNDLLINSTALL>(dlsym(lib_, "DllInstall"));
    can_unload_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(lib_, "DllCanUnloadNow"));
    ASSERT_EQ(install_(TRUE, u"user"), S_OK);
    CoInitialize(nullptr);
  }
  // Undoes SetUp in reverse order: COM goes first, then the library.
  void TearDown() override {
    CoUninitialize();
    if (lib_) dlclose(lib_);
  }
  template <class F>
  F Export(const char* name) {
    return reinterpret_cast<F>(dlsym(lib_, name));
  }

  // dir is declared before root because members are built in declaration order, and root needs
  // dir's path. They are destroyed in reverse, so the variable is restored before the directory
  // goes.
  vstest::TempDir dir;
  vstest::ScopedEnv root{"VS_PLAT_ROOT", dir.path()};
  void* lib_ = nullptr;
  LPFNDLLINSTALL install_ = nullptr;
  LPFNCANUNLOADNOW can_unload_ = nullptr;
};

}  // namespace vtptest
