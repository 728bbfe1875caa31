/*
 * Gives the embedded object a minimal COM client site. It answers only IUnknown and
 * IOleClientSite, keeps an atomic reference count, and refuses every moniker, container and save
 * request while accepting show notifications.
 */
#include "clientsite.h"

#include <atomic>

namespace pagehost {

namespace {

class ClientSite final : public IOleClientSite {
 public:
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  STDMETHOD(SaveObject)() override { return E_NOTIMPL; }
  STDMETHOD(GetMoniker)(DWORD, DWORD, IMoniker** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHOD(GetContainer)(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD(ShowObject)() override { return S_OK; }
  STDMETHOD(OnShowWindow)(BOOL) override { return S_OK; }
  STDMETHOD(RequestNewObjectLayout)() override { return E_NOTIMPL; }

 private:
  // The count starts at one, so the pointer NewClientSite returns carries that reference, and the
  // Release that brings it to zero deletes the site.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

IOleClientSite* NewClientSite() { return new ClientSite(); }

}  // namespace pagehost
