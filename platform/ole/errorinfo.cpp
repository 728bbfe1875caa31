// Error information: one error object per thread, handed over by GetErrorInfo.
#include <atomic>

#include "oleauto.h"

namespace {

// Implements both the writing and the reading interface on one heap object, so a writer's object
// can be queried for IErrorInfo and handed to SetErrorInfo; refs_ starts at 1, so the object
// returned by CreateErrorInfo is owned by its caller.
class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
 public:
  ~ErrorObject() {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(help_file_);
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown is always answered with the IErrorInfo base, so every query for IUnknown yields the
    // same pointer, as COM identity comparisons require.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // Each returned pointer carries its own reference, which the caller releases.
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG r = --refs_;
    // r comes from the atomic decrement itself, so no member is read after delete.
    if (r == 0) delete this;
    return r;
  }
  STDMETHOD(SetGUID)(REFGUID guid) override { guid_ = guid; return S_OK; }
  STDMETHOD(SetSource)(LPOLESTR s) override { return Set(source_, s); }
  STDMETHOD(SetDescription)(LPOLESTR s) override { return Set(description_, s); }
  STDMETHOD(SetHelpFile)(LPOLESTR s) override { return Set(help_file_, s); }
  STDMETHOD(SetHelpContext)(DWORD c) override { help_context_ = c; return S_OK; }
  STDMETHOD(GetGUID)(GUID* g) override {
    if (!g) return E_INVALIDARG;
    *g = guid_;
    return S_OK;
  }
  STDMETHOD(GetSource)(BSTR* s) override { return Get(source_, s); }
  STDMETHOD(GetDescription)(BSTR* s) override { return Get(description_, s); }
  STDMETHOD(GetHelpFile)(BSTR* s) override { return Get(help_file_, s); }
  STDMETHOD(GetHelpContext)(DWORD* c) override {
    if (!c) return E_INVALIDARG;
    *c = help_context_;
    return S_OK;
  }

 private:
  static HRESULT Set(BSTR& field, LPOLESTR s) {
    // A null string clears the field; the copy is made before the old text is freed, so on
    // allocation failure the old text stays.
    BSTR fresh = s ? SysAllocString(s) : nullptr;
    if (s && !fresh) return E_OUTOFMEMORY;
    SysFreeString(field);
    field = fresh;
    return S_OK;
  }
  static HRESULT Get(BSTR field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = field ? SysAllocStringLen(field, SysStringLen(field)) : nullptr;
    return (field && !*out) ? E_OUTOFMEMORY : S_OK;
  }

  std::atomic<ULONG> refs_{1};
  GUID guid_ = IID_NULL;
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR help_file_ = nullptr;
  DWORD help_context_ = 0;
};

// The calling thread's slot: one reference to the current error object, or null.
thread_local IErrorInfo* t_error = nullptr;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = new ErrorObject();
  return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // AddRef comes before releasing the old object, so setting the same object again never frees it
  // in between.
  if (info) info->AddRef();
  IErrorInfo* old = t_error;
  t_error = info;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = t_error;
  t_error = nullptr;
  return *info ? S_OK : S_FALSE;
}
