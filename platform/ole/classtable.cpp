// Class objects registered by the process itself (CoRegisterClassObject): a host, or a test,
// can serve a class from its own code, and creation by class identifier finds it before it
// looks for a library in the registry.
#include "classtable.h"

#include <mutex>
#include <vector>

#include "apartment.h"

namespace {

struct Entry {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD context;  // the contexts it serves, in-process added for a multiple-use local server
  DWORD flags;
  bool used;       // a single-use registration that has answered once
  bool suspended;  // waits for CoResumeClassObjects
};

std::mutex g_classes_lock;
std::vector<Entry> g_classes;
DWORD g_next_cookie = 1;

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN object, DWORD context, DWORD flags,
                              LPDWORD registration) {
  if (!registration) return E_INVALIDARG;
  *registration = 0;
  if (!object) return E_INVALIDARG;
  if (!plat::ole::ThreadInitialized()) return CO_E_NOTINITIALIZED;
  DWORD serves = context;
  if ((flags & REGCLS_MULTIPLEUSE) && (context & CLSCTX_LOCAL_SERVER))
    serves |= CLSCTX_INPROC_SERVER;
  object->AddRef();
  std::lock_guard<std::mutex> lock(g_classes_lock);
  *registration = g_next_cookie++;
  g_classes.push_back(
      Entry{*registration, clsid, object, serves, flags, false, (flags & REGCLS_SUSPENDED) != 0});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD registration) {
  IUnknown* gone = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_classes_lock);
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
      if (it->cookie == registration) {
        gone = it->object;
        g_classes.erase(it);
        break;
      }
    }
  }
  if (!gone) return CO_E_OBJNOTREG;
  gone->Release();  // outside the lock: the object may revoke or register others
  return S_OK;
}

HRESULT CoResumeClassObjects(void) {
  std::lock_guard<std::mutex> lock(g_classes_lock);
  for (Entry& e : g_classes) e.suspended = false;
  return S_OK;
}

namespace plat::ole {

HRESULT FindRegisteredClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** object) {
  IUnknown* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_classes_lock);
    for (auto it = g_classes.rbegin(); it != g_classes.rend(); ++it) {
      if (!IsEqualCLSID(it->clsid, clsid) || !(it->context & context) || it->suspended ||
          it->used)
        continue;
      if ((it->flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) it->used = true;
      found = it->object;
      found->AddRef();
      break;
    }
  }
  if (!found) return S_FALSE;
  HRESULT hr = found->QueryInterface(riid, object);
  found->Release();
  return hr;
}

}  // namespace plat::ole
