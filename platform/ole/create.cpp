// Object creation: class identifier -> the process's own class table, else
// HKCR\CLSID\{...}\InprocServer32 -> dlopen -> DllGetClassObject. Loaded libraries stay
// loaded until CoFreeUnusedLibraries finds them idle.
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "apartment.h"
#include "classtable.h"
#include "comobj.h"
#include "objbase.h"
#include "winreg.h"

namespace {

std::mutex g_libs_lock;
// One dlopen handle per server path, kept open across creations; only CoFreeUnusedLibraries closes
// and removes entries. Guarded by g_libs_lock.
std::map<std::string, void*> g_libs;  // path -> dlopen handle

// Gives the default value of the InprocServer32 key as UTF-8, or an empty string if the key is
// missing, the value is not REG_SZ or REG_EXPAND_SZ, or the read fails. Environment references in
// REG_EXPAND_SZ are not expanded.
std::string ServerPath(REFCLSID clsid) {
  // 38 characters for the braced GUID text plus a terminator.
  WCHAR guid[39];
  StringFromGUID2(clsid, guid, 39);
  std::u16string sub = u"CLSID\\";
  sub += guid;
  sub += u"\\InprocServer32";
  HKEY key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  // The first query passes no buffer and only learns the byte size. The buffer then gets size/2+1
  // UTF-16 units, so there is room for a terminator even if the stored value has none.
  DWORD size = 0, type = 0;
  std::u16string value;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    value.resize(size / 2 + 1);
    if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(value.data()),
                         &size) != ERROR_SUCCESS)
      value.clear();
  }
  RegCloseKey(key);
  while (!value.empty() && value.back() == 0) value.pop_back();
  // Trailing zeros from the stored terminator have already been trimmed, so the path ends at its
  // last real character.
  return plat::Utf16ToUtf8(value);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, LPVOID* object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!plat::ole::ThreadInitialized()) return CO_E_NOTINITIALIZED;
  // The process's own class table is asked first, for any context. Only S_FALSE (no registration
  // answered) goes on to the registry, and only an in-process request does. Any other result,
  // including a failed QueryInterface, is final.
  HRESULT found = plat::ole::FindRegisteredClassObject(clsid, context, riid, object);
  if (found != S_FALSE) return found;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string path = ServerPath(clsid);
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  void* lib;
  {
    // The lookup and the dlopen happen under one lock, so two threads cannot open and record the
    // same path twice.
    std::lock_guard<std::mutex> lock(g_libs_lock);
    auto it = g_libs.find(path);
    if (it != g_libs.end()) {
      lib = it->second;
    } else {
      lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!lib) return CO_E_DLLNOTFOUND;
      g_libs[path] = lib;
    }
  }
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(lib, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  return get(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  // The factory is released once CreateInstance returns, whether or not it succeeded.
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries(void) {
  std::lock_guard<std::mutex> lock(g_libs_lock);
  for (auto it = g_libs.begin(); it != g_libs.end();) {
    // A library without DllCanUnloadNow, or whose answer is anything but S_OK, stays loaded.
    auto can = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(it->second, "DllCanUnloadNow"));
    if (can && can() == S_OK) {
      dlclose(it->second);
      it = g_libs.erase(it);
    } else {
      ++it;
    }
  }
}
