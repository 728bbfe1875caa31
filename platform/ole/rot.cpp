// The running object table of this process: one live instance per class that others attach to
// (GetActiveObject) instead of creating their own.
#include <mutex>
#include <vector>

#include "apartment.h"
#include "objbase.h"

namespace {

struct Entry {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  bool strong;
};

std::mutex g_rot_lock;
std::vector<Entry> g_rot;
DWORD g_next_cookie = 1;

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, LPDWORD registration) {
  if (!object || !registration) return E_INVALIDARG;
  IUnknown* canonical = nullptr;  // keep the object's identity, as the table compares it
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&canonical))))
    return E_INVALIDARG;
  bool strong = (flags & ACTIVEOBJECT_WEAK) == 0;
  if (!strong) canonical->Release();
  std::lock_guard<std::mutex> lock(g_rot_lock);
  *registration = g_next_cookie++;
  g_rot.push_back(Entry{*registration, clsid, canonical, strong});
  return S_OK;
}

HRESULT RevokeActiveObject(DWORD registration, LPVOID) {
  Entry gone{};
  {
    std::lock_guard<std::mutex> lock(g_rot_lock);
    auto it = g_rot.begin();
    while (it != g_rot.end() && it->cookie != registration) ++it;
    if (it == g_rot.end()) return E_INVALIDARG;
    gone = *it;
    g_rot.erase(it);
  }
  if (gone.strong) gone.object->Release();  // outside the lock: the object may revoke others
  return S_OK;
}

HRESULT GetActiveObject(REFCLSID clsid, LPVOID, IUnknown** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!plat::ole::ThreadInitialized()) return CO_E_NOTINITIALIZED;
  std::lock_guard<std::mutex> lock(g_rot_lock);
  for (auto it = g_rot.rbegin(); it != g_rot.rend(); ++it) {
    if (IsEqualCLSID(it->clsid, clsid)) {
      it->object->AddRef();
      *object = it->object;
      return S_OK;
    }
  }
  return MK_E_UNAVAILABLE;
}
