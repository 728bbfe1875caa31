// Registration of type libraries that libraries describe as static tables.
#include <cstdio>

#include "comobj.h"
#include "registrar.h"
#include "winreg.h"

namespace plat {

namespace {

// Returns the GUID in its braced text form; the 39-unit buffer holds the 38 characters of that
// form plus the terminator.
std::string GuidText(const GUID& g) {
  WCHAR w[39];
  StringFromGUID2(g, w, 39);
  return Utf16ToUtf8(std::u16string(w));
}

// Major and minor are printed in hex, so major 1 and minor 10 give "1.a"; registration and
// unregistration both build the version key this way, so they agree.
std::string Version(const TypeLibDesc& lib) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%x.%x", lib.major, lib.minor);
  return buf;
}

// Maps a registry status to an HRESULT, with ERROR_SUCCESS becoming S_OK.
HRESULT Win32(LSTATUS st) { return st == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(st); }

// Creates the key path, including any missing intermediate keys, and writes one REG_SZ value to
// it. A null name writes the key's default value. The byte count includes the terminator, so "abc"
// is stored as 8 bytes.
LSTATUS SetText(HKEY root, const std::string& path, const char* name, const std::string& value) {
  HKEY key;
  std::u16string wp = Utf8ToUtf16(path);
  LSTATUS st = RegCreateKeyExW(root, wp.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (st != ERROR_SUCCESS) return st;
  std::u16string wv = Utf8ToUtf16(value);
  std::u16string wn = name ? Utf8ToUtf16(name) : std::u16string();
  st = RegSetValueExW(key, name ? wn.c_str() : nullptr, 0, REG_SZ,
                      reinterpret_cast<const BYTE*>(wv.c_str()), DWORD((wv.size() + 1) * 2));
  RegCloseKey(key);
  return st;
}

// Gives back the opened Software\Classes key of the chosen hive, or null when it cannot be
// created; on success the caller must close it.
HKEY ClassesRoot(bool per_user, HKEY& opened) {
  HKEY root = per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  if (RegCreateKeyExA(root, "Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return opened;
}

}  // namespace

HRESULT RegisterTypeLibDesc(const TypeLibDesc& lib, const std::string& module_path, bool per_user) {
  HKEY classes;
  if (!ClassesRoot(per_user, classes)) return SELFREG_E_TYPELIB;
  std::string libid = GuidText(*lib.libid);
  std::string base = "TypeLib\\" + libid + "\\" + Version(lib);
  // HELPDIR is the module path up to its last '/', so "/opt/x/lib.so" gives "/opt/x". A path
  // without '/' gives an empty text.
  std::string dir = module_path.substr(0, module_path.find_last_of('/') == std::string::npos
                                              ? 0 : module_path.find_last_of('/'));
  char lcid[16];
  // The locale key is the LCID in hex, so an LCID of 0 gives the subkey "0".
  std::snprintf(lcid, sizeof lcid, "%x", unsigned(lib.lcid));
  LSTATUS st = SetText(classes, base, nullptr, lib.name);
  if (st == ERROR_SUCCESS) st = SetText(classes, base + "\\FLAGS", nullptr, "0");
  if (st == ERROR_SUCCESS) st = SetText(classes, base + "\\" + lcid + "\\win32", nullptr, module_path);
  if (st == ERROR_SUCCESS) st = SetText(classes, base + "\\HELPDIR", nullptr, dir);
  // Writing stops at the first failure. Keys already written stay, and the caller gets
  // SELFREG_E_TYPELIB.
  for (size_t i = 0; st == ERROR_SUCCESS && i < lib.interface_count; ++i) {
    std::string ik = "Interface\\" + GuidText(*lib.interfaces[i].iid);
    st = SetText(classes, ik, nullptr, lib.interfaces[i].name);
    // The automation marshaller's class, as Windows registers dual interfaces.
    if (st == ERROR_SUCCESS)
      st = SetText(classes, ik + "\\ProxyStubClsid32", nullptr, "{00020424-0000-0000-C000-000000000046}");
    if (st == ERROR_SUCCESS) st = SetText(classes, ik + "\\TypeLib", nullptr, libid);
    if (st == ERROR_SUCCESS) st = SetText(classes, ik + "\\TypeLib", "Version", Version(lib));
  }
  RegCloseKey(classes);
  return st == ERROR_SUCCESS ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT UnRegisterTypeLibDesc(const TypeLibDesc& lib, bool per_user) {
  HKEY root = per_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  HKEY classes;
  if (RegOpenKeyExA(root, "Software\\Classes", 0, KEY_ALL_ACCESS, &classes) != ERROR_SUCCESS)
    return TYPE_E_LIBNOTREGISTERED;
  std::string libid = GuidText(*lib.libid);
  LSTATUS st = RegDeleteTreeA(classes, ("TypeLib\\" + libid + "\\" + Version(lib)).c_str());
  // A version key that is absent is reported as TYPE_E_LIBNOTREGISTERED. Other failures pass on
  // their Win32 status.
  HRESULT hr = st == ERROR_SUCCESS ? S_OK : (st == ERROR_FILE_NOT_FOUND ? TYPE_E_LIBNOTREGISTERED : Win32(st));
  // The library's key goes when no other version is left under it.
  RegDeleteKeyA(classes, ("TypeLib\\" + libid).c_str());
  // Interface keys are deleted whatever happened to the version key. Their results are ignored, so
  // hr reflects only the type library key.
  for (size_t i = 0; i < lib.interface_count; ++i)
    RegDeleteTreeA(classes, ("Interface\\" + GuidText(*lib.interfaces[i].iid)).c_str());
  RegCloseKey(classes);
  return hr;
}

}  // namespace plat
