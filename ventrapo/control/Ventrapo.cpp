// The library's module and its five exports.
#include "Ventrapo.h"

#include <string.h>
#include <strings.h>

#include <string>

#include "pelboprn.h"
#include "resource.h"

// The address of this object is what ModulePathOf is given, both for the "MODULE" replacement and
// for the type library's registration path.
CVentrapoModule _AtlModule;

static plat::ClassFactory s_pelboprnFactory(_AtlModule.m_Module, CLSID_pelboprn, &Cpelboprn::CreateInstance);
// DllGetClassObject searches this map with a count of 1, so a factory added here also needs that
// count raised.
static plat::ClassFactory* const s_ObjectMap[] = {&s_pelboprnFactory};

const char* CVentrapoModule::GetAppId() { return "{C6B6C982-233F-4016-9876-39848DBD46A7}"; }

HRESULT CVentrapoModule::AddCommonRGSReplacements(plat::Registrar* registrar) {
  std::string path = plat::ModulePathOf((const void*)&_AtlModule);
  // With no module path, no script runs: the registration fails before any key is written.
  if (path.empty()) return E_FAIL;
  registrar->AddReplacement("MODULE", path);
  registrar->AddReplacement("APPID", GetAppId());
  return S_OK;
}

HRESULT CVentrapoModule::UpdateRegistryFromResource(int id, BOOL bRegister, const char* const* extra) {
  const char* script = GetRegistryScript(id);
  if (script == NULL) return E_INVALIDARG;
  plat::Registrar registrar;
  registrar.SetPerUser(plat::PerUserRegistration());
  HRESULT hr = AddCommonRGSReplacements(&registrar);
  if (FAILED(hr)) return hr;
  // Pairs are read two at a time until a null name. For example, {"OLEMISC", "131473", NULL, NULL}
  // adds one replacement and then stops.
  for (; extra != NULL && extra[0] != NULL; extra += 2) registrar.AddReplacement(extra[0], extra[1]);
  return bRegister ? registrar.Register(script) : registrar.Unregister(script);
}

HRESULT Cpelboprn::UpdateRegistry(BOOL bRegister) {
  char miscStatus[32];
  // The misc status becomes unsigned decimal text for the script's OLEMISC replacement.
  snprintf(miscStatus, sizeof(miscStatus), "%lu", (unsigned long)_GetMiscStatus());
  const char* extra[] = {"OLEMISC", miscStatus, NULL, NULL};
  return _AtlModule.UpdateRegistryFromResource(IDR_PELBOPRN, bRegister, extra);
}

// The type library's help string is kept in the ANSI code page; the registry takes UTF-8 here.
static std::string TypeLibName() {
  const char* name = g_VentrapoTypeLib.name;
  // The returned count includes the terminator. For "Lib", n is 4, and the resize below drops the
  // terminator to leave 3 characters. On failure the ANSI name is returned unchanged.
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, NULL, 0);
  if (n <= 0) return name;
  std::u16string w((size_t)n, u'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, &w[0], n);
  w.resize((size_t)n - 1);
  return plat::Utf16ToUtf8(w);
}

static HRESULT RegisterTypeLib(BOOL bRegister) {
  bool perUser = plat::PerUserRegistration();
  // Unregistration uses the description as it stands; only registration needs the converted name.
  if (!bRegister) return plat::UnRegisterTypeLibDesc(g_VentrapoTypeLib, perUser);
  std::string name = TypeLibName();
  plat::TypeLibDesc lib = g_VentrapoTypeLib;
  lib.name = name.c_str();
  return plat::RegisterTypeLibDesc(lib, plat::ModulePathOf((const void*)&_AtlModule), perUser);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow(void) {
  return _AtlModule.m_Module.CanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return plat::GetClassObjectFrom(s_ObjectMap, 1, rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer(void) {
  // The steps run as module script, control script, then type library, and stop at the first
  // failure.
  HRESULT hr = _AtlModule.UpdateRegistryFromResource(IDR_VENTRAPO, TRUE, NULL);
  if (SUCCEEDED(hr)) hr = Cpelboprn::UpdateRegistry(TRUE);
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(TRUE);
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer(void) {
  // All three undo steps run even after a failure. The control's result wins, then the module
  // script's, then the type library's.
  HRESULT hr = Cpelboprn::UpdateRegistry(FALSE);
  HRESULT hrLib = RegisterTypeLib(FALSE);
  HRESULT hrApp = _AtlModule.UpdateRegistryFromResource(IDR_VENTRAPO, FALSE, NULL);
  if (SUCCEEDED(hr) && FAILED(hrApp)) hr = hrApp;
  // A type library that was never registered is no failure of the unregistration.
  if (SUCCEEDED(hr) && FAILED(hrLib) && hrLib != TYPE_E_LIBNOTREGISTERED) hr = hrLib;
  return hr;
}

// Compares the first five wide characters, terminator included, with "user" without regard
// to case, so only the exact word selects per-user registration.
static int IsUserCommand(LPCWSTR cmd) {
  static const char user[] = "user";
  // "USER" and "user" match. "users" fails at i = 4, because 's' is not the terminator.
  for (int i = 0; i < 5; i++) {
    WCHAR c = cmd[i];
    if (c >= u'A' && c <= u'Z') c = (WCHAR)(c - u'A' + u'a');
    if (c != (WCHAR)(unsigned char)user[i]) return 0;
    if (c == 0) break;
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  bool previous = plat::PerUserRegistration();
  // The per-user choice holds only for this call; the previous setting is restored below.
  if (pszCmdLine != NULL && IsUserCommand(pszCmdLine)) plat::SetPerUserRegistration(true);
  HRESULT hr;
  if (bInstall) {
    hr = DllRegisterServer();
    // A failed registration is undone, but the registration's error is still what is returned.
    if (FAILED(hr)) DllUnregisterServer();
  } else {
    hr = DllUnregisterServer();
  }
  plat::SetPerUserRegistration(previous);
  return hr;
}
