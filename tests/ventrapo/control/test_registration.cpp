// Registration of the control library: the keys of both scripts per user and per machine,
// the per-user switch of DllInstall, unregistration, class objects and unloading.
#include "control_fixture.h"

#include "windows.h"

namespace {

using vtptest::ControlTest;

// Relative to a classes root; the checks put "Software\Classes\" in front of it.
const char kClsidKey[] = "CLSID\\{C6459035-80C1-4EE7-8C2E-CCED61FBF075}";

// Returns "<no key>" when the key cannot be opened and "<no value>" when the value is absent, so
// the two cases can be told apart. A null name reads the key's default value. The size leaves one
// byte spare, and with the zeroed buffer the string always ends in a NUL.
std::string Value(HKEY base, const std::string& sub, const char* name = nullptr) {
  HKEY k;
  if (RegOpenKeyExA(base, sub.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[1024] = {};
  DWORD size = sizeof buf - 1;
  LSTATUS st = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return st == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

// Checks every key the registration writes under one root: both ProgIDs, the class, its AppID and
// its type library, all pointing at the same CLSID.
void ExpectRegistered(HKEY classes_base, const std::string& prefix) {
  std::string c = prefix + kClsidKey;
  EXPECT_EQ(Value(classes_base, prefix + "Ventrapo.pelboprn\\CurVer"), "Ventrapo.pelboprn.1");
  EXPECT_EQ(Value(classes_base, prefix + "Ventrapo.pelboprn\\CLSID"), "{C6459035-80C1-4EE7-8C2E-CCED61FBF075}");
  EXPECT_EQ(Value(classes_base, prefix + "Ventrapo.pelboprn.1\\CLSID"), "{C6459035-80C1-4EE7-8C2E-CCED61FBF075}");
  EXPECT_EQ(Value(classes_base, prefix + "Ventrapo.pelboprn.1"), "pelboprn Class");
  EXPECT_EQ(Value(classes_base, c), "pelboprn Class");
  // This is the same number that GetMiscStatus returns in AnswersTheInterfacesAWindowlessHostUses.
  EXPECT_EQ(Value(classes_base, c + "\\MiscStatus\\1"), "131473");
  EXPECT_EQ(Value(classes_base, c + "\\MiscStatus"), "0");
  EXPECT_EQ(Value(classes_base, c + "\\InprocServer32", "ThreadingModel"), "Apartment");
  std::string module = Value(classes_base, c + "\\InprocServer32");
  // 14 is the length of "libventrapo.so", so only the file name is checked and the directory part
  // of the path is not. The full string is reused by the checks that follow.
  EXPECT_EQ(module.substr(module.size() - 14), "libventrapo.so");
  EXPECT_EQ(Value(classes_base, c + "\\ToolboxBitmap32"), module + ", 102");
  EXPECT_EQ(Value(classes_base, c, "AppID"), "{C6B6C982-233F-4016-9876-39848DBD46A7}");
  EXPECT_EQ(Value(classes_base, c + "\\TypeLib"), "{E6EC4C2D-ED53-4E5D-81D7-3BA5311119CF}");
  EXPECT_EQ(Value(classes_base, c + "\\Version"), "1.0");
  // The key exists but has no default value, which Value reports as "<no value>" rather than "<no
  // key>".
  EXPECT_EQ(Value(classes_base, c + "\\Control"), "<no value>");  // exists, empty
  EXPECT_EQ(Value(classes_base, prefix + "AppID\\{C6B6C982-233F-4016-9876-39848DBD46A7}"), "Ventrapo");
  EXPECT_EQ(Value(classes_base, prefix + "AppID\\Ventrapo.DLL", "AppID"), "{C6B6C982-233F-4016-9876-39848DBD46A7}");
  EXPECT_EQ(Value(classes_base, prefix + "TypeLib\\{E6EC4C2D-ED53-4E5D-81D7-3BA5311119CF}\\1.0\\409\\win32"), module);
}

// SetUp installed with "user", so the class appears under the user's classes and not the
// machine's.
TEST_F(ControlTest, PerUserInstallWritesUnderTheUsersClasses) {
  ExpectRegistered(HKEY_CURRENT_USER, "Software\\Classes\\");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, std::string("Software\\Classes\\") + kClsidKey), "<no key>");
  // The merged view finds it, and the class is created from it.
  CLSID clsid;
  // The versioned ProgID resolves too, and a control can be created from the per-user keys.
  EXPECT_EQ(CLSIDFromProgID(u"Ventrapo.pelboprn.1", &clsid), S_OK);
  vtptest::Control c;
  EXPECT_NE(c.get(), nullptr);
}

// The command word is compared without regard to case, so "user", "USER" and "User" all act per
// user. The first call removes the fixture's per-user keys, so each later check starts empty.
TEST_F(ControlTest, InstallCommandSelectsPerUserOnlyForTheWordUser) {
  ASSERT_EQ(install_(FALSE, u"user"), S_OK);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, std::string("Software\\Classes\\") + kClsidKey), "<no key>");
  ASSERT_EQ(install_(TRUE, u"USER"), S_OK);
  EXPECT_NE(Value(HKEY_CURRENT_USER, std::string("Software\\Classes\\") + kClsidKey), "<no key>");
  ASSERT_EQ(install_(FALSE, u"User"), S_OK);
  // The cast lets the initializer list deduce const char16_t*. "userx", the empty string and null
  // all register per machine. Each is unregistered with the same word, from the same root.
  for (const char16_t* cmd : {u"userx", u"", static_cast<const char16_t*>(nullptr)}) {
    ASSERT_EQ(install_(TRUE, cmd), S_OK);
    ExpectRegistered(HKEY_LOCAL_MACHINE, "Software\\Classes\\");
    EXPECT_EQ(Value(HKEY_CURRENT_USER, std::string("Software\\Classes\\") + kClsidKey), "<no key>");
    ASSERT_EQ(install_(FALSE, cmd), S_OK);
  }
}

// DllRegisterServer writes per machine, while the fixture's per-user keys stay in place alongside.
TEST_F(ControlTest, UnregistrationRemovesWhatRegistrationWroteButTheProtectedRoots) {
  auto reg = Export<LPFNREGISTERSERVER>("DllRegisterServer");
  auto unreg = Export<LPFNREGISTERSERVER>("DllUnregisterServer");
  ASSERT_EQ(reg(), S_OK);
  ExpectRegistered(HKEY_LOCAL_MACHINE, "Software\\Classes\\");
  // Someone else's class under the protected root stays.
  HKEY other;
  // A class the library did not write, under the shared CLSID root.
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000000}", 0,
                  nullptr, 0, 0, nullptr, &other, nullptr);
  RegCloseKey(other);
  ASSERT_EQ(unreg(), S_OK);
  const std::string m = "Software\\Classes\\";
  // The Interface key is written by registration too, even though ExpectRegistered does not check
  // it.
  for (const char* gone : {"Ventrapo.pelboprn", "Ventrapo.pelboprn.1", kClsidKey,
                           "AppID\\{C6B6C982-233F-4016-9876-39848DBD46A7}", "AppID\\Ventrapo.DLL",
                           "TypeLib\\{E6EC4C2D-ED53-4E5D-81D7-3BA5311119CF}",
                           "Interface\\{51A7386C-E5CE-4D29-8CEB-BE53BA68A0FE}"})
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, m + gone), "<no key>") << gone;
  // "<no value>" here means the key still exists: the shared AppID and CLSID roots, and the
  // foreign class under them, survive unregistration.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, m + "AppID"), "<no value>");  // kept
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, m + "CLSID\\{11111111-0000-0000-0000-000000000000}"), "<no value>");
  // The per-user registration of the fixture is untouched.
  ExpectRegistered(HKEY_CURRENT_USER, "Software\\Classes\\");
}

// out starts non-null, which shows that a refused CLSID clears it. A live class factory, a server
// lock held after the factory is released, and a live control each keep the library from
// unloading.
TEST_F(ControlTest, ClassObjectOnlyForTheControlAndUnloadFollowsLocks) {
  auto get = Export<LPFNGETCLASSOBJECT>("DllGetClassObject");
  CLSID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(can_unload_(), S_OK);

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Ventrapo.pelboprn", &clsid), S_OK);
  IClassFactory* f = nullptr;
  ASSERT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  EXPECT_EQ(can_unload_(), S_FALSE);
  f->LockServer(TRUE);
  f->Release();
  EXPECT_EQ(can_unload_(), S_FALSE);
  f->LockServer(FALSE);
  EXPECT_EQ(can_unload_(), S_OK);
  {
    vtptest::Control c;
    EXPECT_EQ(can_unload_(), S_FALSE);
  }
  EXPECT_EQ(can_unload_(), S_OK);
}

TEST_F(ControlTest, AnswersTheInterfacesAWindowlessHostUses) {
  vtptest::Control c;
  IOleObject* ole = nullptr;
  ASSERT_EQ(c.get()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
  DWORD misc = 0;
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, 131473u);
  ole->Release();
  ISupportErrorInfo* sei = nullptr;
  ASSERT_EQ(c.get()->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)), S_OK);
  // The control reports no error information for IDispatch.
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  sei->Release();
  IProvideClassInfo2* pci = nullptr;
  ASSERT_EQ(c.get()->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pci)), S_OK);
  GUID events;
  // The default source interface found here is then looked up as a connection point, next to
  // IPropertyNotifySink.
  EXPECT_EQ(pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  pci->Release();
  IConnectionPointContainer* cpc = nullptr;
  ASSERT_EQ(c.get()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
  IConnectionPoint* cp = nullptr;
  EXPECT_EQ(cpc->FindConnectionPoint(events, &cp), S_OK);
  if (cp) cp->Release();
  EXPECT_EQ(cpc->FindConnectionPoint(IID_IPropertyNotifySink, &cp), S_OK);
  if (cp) cp->Release();
  cpc->Release();
}

// The outputs start at 9, which shows that each call writes them. The options are kept once for
// the whole object, not per interface, and only bits inside the supported mask of 3 are accepted.
// Bit 4 fails with E_FAIL. An interface the control does not answer gives E_NOINTERFACE and zeroes
// both outputs.
TEST_F(ControlTest, ReportsSafetyForItsOwnInterfacesOnly) {
  vtptest::Control c;
  IObjectSafety* s = nullptr;
  ASSERT_EQ(c.get()->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&s)), S_OK);
  DWORD supported = 9, enabled = 9;
  EXPECT_EQ(s->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(s->SetInterfaceSafetyOptions(IID_IDispatch, 1, 1), S_OK);
  EXPECT_EQ(s->SetInterfaceSafetyOptions(IID_IPersistPropertyBag, 3, 2), S_OK);
  EXPECT_EQ(s->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 2u);  // one set of options for the object, the last write under its mask
  EXPECT_EQ(s->SetInterfaceSafetyOptions(IID_IDispatch, 4, 4), E_FAIL);
  EXPECT_EQ(s->SetInterfaceSafetyOptions(IID_IDataObject, 1, 1), E_NOINTERFACE);
  EXPECT_EQ(s->GetInterfaceSafetyOptions(IID_IDataObject, &supported, &enabled), E_NOINTERFACE);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(enabled, 0u);
  s->Release();
}

}  // namespace
