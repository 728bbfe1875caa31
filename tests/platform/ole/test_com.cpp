// The COM runtime: dispatch tables, error information, apartments, creation through the
// registry, the running object table, connection points and the registrar.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ole.h"
#include "testsupport.h"
#include "windows.h"

namespace {

// ---- a small object with a dual interface ----------------------------------------------------
struct ICalc : IDispatch {
  // These methods follow IDispatch's in the vtable, which is what a dual interface's early-bound
  // callers use; kCalcMembers maps DISPIDs 1 to 4 onto them.
  STDMETHOD(get_Name)(BSTR* out) = 0;
  STDMETHOD(put_Name)(BSTR v) = 0;
  STDMETHOD(get_On)(VARIANT_BOOL* out) = 0;
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) = 0;
  STDMETHOD(Fail)() = 0;
};

// GetIDsOfNames and Invoke come from plat::DispatchImpl, which drives them from the table
// DispatchTable returns.
class Calc final : public plat::DispatchImpl<Calc, ICalc> {
 public:
  // Only IUnknown and IDispatch are answered, both with the same pointer, so the tests compare
  // identities against static_cast<IDispatch*>(&object).
  STDMETHOD(QueryInterface)(REFIID riid, void** o) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *o = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *o = nullptr;
    return E_NOINTERFACE;
  }
  // Release never deletes, because the objects live on the stack or are static; the tests read
  // refs to see who holds a reference, with 1 for the owner.
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(get_Name)(BSTR* out) override {
    *out = SysAllocString(name.c_str());
    return S_OK;
  }
  STDMETHOD(put_Name)(BSTR v) override {
    // A null BSTR is taken as the empty string.
    name = v ? v : u"";
    return S_OK;
  }
  STDMETHOD(get_On)(VARIANT_BOOL* out) override {
    *out = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override {
    *sum = a - b;  // order shows whether the reversed arguments were put right
    return S_OK;
  }
  STDMETHOD(Fail)() override {
    // Builds an error object, puts it on the thread and returns a failure, which Invoke is
    // expected to report as DISP_E_EXCEPTION.
    ICreateErrorInfo* c;
    CreateErrorInfo(&c);
    c->SetDescription(const_cast<LPOLESTR>(u"it broke"));
    IErrorInfo* e;
    c->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&e));
    // SetErrorInfo takes its own reference, so both local references are released after it.
    SetErrorInfo(0, e);
    e->Release();
    c->Release();
    return E_ACCESSDENIED;
  }
  static const plat::DispTable& DispatchTable();
  std::u16string name;
  std::atomic<ULONG> refs{1};
};

// The get and the put of Name share DISPID 1 and are told apart by the Invoke flags; a DISPID with
// no entry for the flag asked gives DISP_E_MEMBERNOTFOUND.
const plat::DispMember kCalcMembers[] = {
    plat::DispGet<Calc, &Calc::get_Name>("Name", 1),
    plat::DispPut<Calc, &Calc::put_Name>("Name", 1),
    plat::DispGet<Calc, &Calc::get_On>("On", 2, VT_BOOL),
    plat::DispMethod<Calc, &Calc::Add>("Add", 3),
    plat::DispMethod<Calc, &Calc::Fail>("Fail", 4),
};
const plat::DispTable& Calc::DispatchTable() {
  // The count 5 must match the number of entries in kCalcMembers.
  static const plat::DispTable t{kCalcMembers, 5};
  return t;
}

// A failed lookup is recorded without stopping the test, and the id is then whatever the call left
// in it.
DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
  DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  return id;
}

TEST(Dispatch, NamesMatchWithoutCaseAndUnknownNamesFail) {
  Calc c;
  EXPECT_EQ(IdOf(&c, u"nAmE"), 1);
  LPOLESTR names[1] = {const_cast<LPOLESTR>(u"Nope")};
  DISPID id = 0;
  EXPECT_EQ(c.GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // For an unknown name, the id slot is set to DISPID_UNKNOWN as well as the call failing.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, InvokesPutGetAndMethodsWithConvertedArguments) {
  Calc c;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 15;  // converted to the text the put takes
  // A property put must name its argument DISPID_PROPERTYPUT. The fields are rgvarg,
  // rgdispidNamedArgs, cArgs and cNamedArgs.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS pp{&arg, &put, 1, 1};
  ASSERT_EQ(c.Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &pp, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(c.name, u"15");

  VARIANT r;
  VariantInit(&r);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(c.Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(r.bstrVal), u"15");
  // Frees the BSTR before r is reused for the next result.
  VariantClear(&r);
  ASSERT_EQ(c.Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);

  VARIANT args[2];  // Add("10", 3): rgvarg holds the last argument first
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = 3;
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(u"10");
  // a is "10" converted to 10 and b is 3, so the result 7 shows that rgvarg[1] was taken as the
  // first argument; reversed, it would be 3 - 10 = -7.
  DISPPARAMS ap{args, nullptr, 2, 0};
  ASSERT_EQ(c.Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &ap, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.vt, VT_I4);
  EXPECT_EQ(r.lVal, 7);

  // Preset to 99 so the test can see that the index is written; the index counts in rgvarg, so 1
  // is the "ten" at args[1].
  UINT bad = 99;
  SysFreeString(args[1].bstrVal);
  args[1].bstrVal = SysAllocString(u"ten");
  EXPECT_EQ(c.Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &ap, &r, nullptr, &bad), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bad, 1u);
  VariantClear(&args[1]);
  DISPPARAMS one{args, nullptr, 1, 0};
  // Only args[0] remains for a method that takes two arguments.
  EXPECT_EQ(c.Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &one, &r, nullptr, nullptr), DISP_E_BADPARAMCOUNT);
  // DISPID 2 has only a get, so a put on it finds no member.
  EXPECT_EQ(c.Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &pp, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(c.Invoke(77, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST(Dispatch, FailingMemberBecomesExceptionWithErrorInfo) {
  Calc c;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO ex{};
  // Fail's description is copied into the EXCEPINFO, and the caller frees it.
  EXPECT_EQ(c.Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &ex, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_ACCESSDENIED);
  ASSERT_NE(ex.bstrDescription, nullptr);
  EXPECT_EQ(std::u16string(ex.bstrDescription), u"it broke");
  SysFreeString(ex.bstrDescription);
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // handed over, not left behind
  // With no EXCEPINFO, the member's own HRESULT comes back unchanged.
  EXPECT_EQ(c.Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_ACCESSDENIED);
}

// ---- apartments, creation, running objects --------------------------------------------------
TEST(Apartment, CountsPerThreadAndRefusesAnotherModel) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // A second initialization on the same thread gives S_FALSE but still counts, so each call needs
  // its own CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  // The refused change of model is not counted, since only two CoUninitialize calls balance these
  // three calls.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  IUnknown* u;
  CLSID any = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Once the counts are balanced, the thread is uninitialized again.
  EXPECT_EQ(CoCreateInstance(any, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&u)),
            CO_E_NOTINITIALIZED);
}

TEST(Creation, UnknownClassesAndProgIdsFail) {
  vstest::TempDir dir;
  // Points the platform's root at a fresh temporary folder for this test.
  vstest::ScopedEnv root("VS_PLAT_ROOT", dir.path());
  CoInitialize(nullptr);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"No.Such", &clsid), CO_E_CLASSSTRING);
  CLSID any = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  IUnknown* u;
  EXPECT_EQ(CoCreateInstance(any, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&u)),
            REGDB_E_CLASSNOTREG);
  // A class whose library cannot be loaded.
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Classes\\CLSID\\{00000001-0002-0003-0405-060708090A0B}\\InprocServer32", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  std::string path = dir.file("missing.so");
  // The default value holds the library path, and its size includes the terminating zero.
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
  RegCloseKey(k);
  // The class is registered, but its library file does not exist.
  EXPECT_EQ(CoCreateInstance(any, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&u)),
            CO_E_DLLNOTFOUND);
  // Only an in-process server is registered, so a local-server context finds no class.
  EXPECT_EQ(CoCreateInstance(any, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&u)),
            REGDB_E_CLASSNOTREG);
  WCHAR text[39];
  // 38 characters with braces, plus the terminating zero, which the return value counts.
  ASSERT_EQ(StringFromGUID2(any, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{00000001-0002-0003-0405-060708090A0B}");
  CLSID back;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(IsEqualCLSID(back, any));
  // The last group is four digits short, so parsing fails.
  EXPECT_EQ(CLSIDFromString(u"{00000001-0002-0003-0405-06070809}", &back), CO_E_CLASSSTRING);
  CoUninitialize();
}

TEST(RunningObjects, LatestRegistrationIsFoundUntilRevoked) {
  CoInitialize(nullptr);
  Calc a, b;
  CLSID cls = {9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
  IUnknown* found = nullptr;
  EXPECT_EQ(GetActiveObject(cls, nullptr, &found), MK_E_UNAVAILABLE);
  DWORD ca, cb;
  // The strong registration raises a.refs from 1 to 2.
  ASSERT_EQ(RegisterActiveObject(&a, cls, ACTIVEOBJECT_STRONG, &ca), S_OK);
  EXPECT_EQ(a.refs, 2u);  // a strong registration holds a reference
  ASSERT_EQ(RegisterActiveObject(&b, cls, ACTIVEOBJECT_WEAK, &cb), S_OK);
  ASSERT_EQ(GetActiveObject(cls, nullptr, &found), S_OK);
  // With two registrations for one CLSID, the latest one is returned, as an AddRef'd pointer that
  // is released below.
  EXPECT_EQ(found, static_cast<IUnknown*>(static_cast<IDispatch*>(&b)));
  found->Release();
  EXPECT_EQ(RevokeActiveObject(cb, nullptr), S_OK);
  ASSERT_EQ(GetActiveObject(cls, nullptr, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown*>(static_cast<IDispatch*>(&a)));
  found->Release();
  // Revoking the strong registration gives back its reference, so a.refs returns to 1.
  EXPECT_EQ(RevokeActiveObject(ca, nullptr), S_OK);
  EXPECT_EQ(a.refs, 1u);
  // A cookie that was already revoked is refused.
  EXPECT_EQ(RevokeActiveObject(ca, nullptr), E_INVALIDARG);
  CoUninitialize();
}

// ---- factories and connection points --------------------------------------------------------
plat::ComModule g_module;
// outer is ignored, and every call hands out the same static Calc.
HRESULT MakeCalc(IUnknown* outer, REFIID riid, void** o) {
  static Calc c;
  return c.QueryInterface(riid, o);
}

TEST(ClassFactory, HoldsTheModuleWhileReferencedOrLocked) {
  CLSID cls = {7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
  plat::ClassFactory f(g_module, cls, &MakeCalc);
  plat::ClassFactory* map[] = {&f};
  IClassFactory* cf = nullptr;
  CLSID other = {8, 8, 8, {8, 8, 8, 8, 8, 8, 8, 8}};
  EXPECT_EQ(plat::GetClassObjectFrom(map, 1, other, IID_IClassFactory, reinterpret_cast<void**>(&cf)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(plat::GetClassObjectFrom(map, 1, cls, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
  // A factory that has been handed out keeps the module from unloading.
  EXPECT_EQ(g_module.CanUnloadNow(), S_FALSE);
  cf->LockServer(TRUE);
  cf->Release();
  // The lock still holds the module after the factory's last Release.
  EXPECT_EQ(g_module.CanUnloadNow(), S_FALSE);
  cf->LockServer(FALSE);
  EXPECT_EQ(g_module.CanUnloadNow(), S_OK);
  // MakeCalc ignores outer, so this refusal comes from the factory itself; any non-null pointer
  // serves as the outer object.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&f);
  void* o;
  EXPECT_EQ(f.CreateInstance(outer, IID_IDispatch, &o), CLASS_E_NOAGGREGATION);
}

struct Sink final : IPropertyNotifySink {
  STDMETHOD(QueryInterface)(REFIID riid, void** o) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyNotifySink)) {
      *o = this;
      AddRef();
      return S_OK;
    }
    *o = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(OnChanged)(DISPID) override { return S_OK; }
  STDMETHOD(OnRequestEdit)(DISPID) override { return S_OK; }
  ULONG refs = 1;
};

// A stub container: AddRef and Release return fixed numbers, and nothing depends on its lifetime.
struct Container final : IConnectionPointContainer {
  STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  STDMETHOD(FindConnectionPoint)(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
};

TEST(ConnectionPoint, AdviseNeedsTheInterfaceAndUnadviseReleases) {
  Container c;
  plat::ConnectionPoint cp(&c, IID_IPropertyNotifySink);
  Sink s;
  Calc wrong;
  DWORD cookie = 0;
  // Calc does not answer IPropertyNotifySink, so the connection is refused.
  EXPECT_EQ(cp.Advise(&wrong, &cookie), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(cp.Advise(&s, &cookie), S_OK);
  // The connection holds one reference to the sink.
  EXPECT_EQ(s.refs, 2u);
  IEnumConnections* e;
  ASSERT_EQ(cp.EnumConnections(&e), S_OK);
  CONNECTDATA d;
  ULONG n = 0;
  EXPECT_EQ(e->Next(1, &d, &n), S_OK);
  EXPECT_EQ(d.dwCookie, cookie);
  // The enumerated CONNECTDATA carries its own reference, which is released so that the count
  // checked below is exact.
  d.pUnk->Release();
  e->Release();
  EXPECT_EQ(cp.Unadvise(cookie), S_OK);
  EXPECT_EQ(cp.Unadvise(cookie), CONNECT_E_NOCONNECTION);
  // The count back at 1 shows that Unadvise released the connection's reference.
  EXPECT_EQ(s.refs, 1u);
}

// ---- the registrar --------------------------------------------------------------------------
class RegistrarTest : public ::testing::Test {
 protected:
  vstest::TempDir dir;
  vstest::ScopedEnv root{"VS_PLAT_ROOT", dir.path()};
  // Distinguishes a missing key from a key without the named value, where a null name reads the
  // default value.
  std::string Value(HKEY base, const char* sub, const char* name = nullptr) {
    HKEY k;
    if (RegOpenKeyExA(base, sub, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char buf[512] = {};
    // The size is one less than the buffer, so a value that fills it still ends in a zero from the
    // initializer.
    DWORD size = sizeof buf - 1;
    LSTATUS st = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return st == ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }
};

// In this script, NoRemove keeps Things on unregister, ForceRemove deletes an existing My Thing
// first, '' is a quoted apostrophe, s and d give a string and a DWORD, a key with `= s` gets a
// default value, and val names a value instead of a subkey.
const char kScript[] =
    "HKCR\n{\n"
    "  NoRemove Things\n  {\n"
    "    ForceRemove 'My Thing' = s 'It''s %NAME%'\n    {\n"
    "      Path = s '%MODULE%'\n"
    "      val Count = d '0x20'\n"
    "    }\n"
    "  }\n"
    "  Plain = s 'p'\n"
    "}\n";

TEST_F(RegistrarTest, RegistersAndUnregistersKeepingProtectedKeys) {
  plat::Registrar r;
  // The lower-case name still replaces %NAME%, so replacement names match without regard to case.
  r.AddReplacement("name", "x");
  r.AddReplacement("MODULE", "/odd' } path");  // a replacement never changes the structure
  HKEY k;
  // Creates a child beforehand, so the test can see that ForceRemove deleted the old key.
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Things\\My Thing\\Stale", 0, nullptr, 0, 0, nullptr, &k,
                  nullptr);
  RegCloseKey(k);
  ASSERT_EQ(r.Register(kScript), S_OK) << r.LastError();
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Things\\My Thing"), "It's x");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Things\\My Thing\\Path"), "/odd' } path");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Things\\My Thing\\Stale"), "<no key>");  // ForceRemove rewrote it
  DWORD count = 0, size = 4;
  // Without per-user registration, the keys land under HKLM's Software\Classes, which HKCR shows.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Things\\My Thing", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(k, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(count, 0x20u);

  ASSERT_EQ(r.Unregister(kScript), S_OK);
  // The key exists but has no default value, and NoRemove kept it.
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Things"), "<no value>");  // kept, empty
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Things\\My Thing"), "<no key>");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Plain"), "<no key>");
}

// Per-user registration writes under HKCU's Software\Classes and leaves HKLM untouched.
TEST_F(RegistrarTest, PerUserWritesUnderTheUsersClasses) {
  plat::Registrar r;
  r.AddReplacement("NAME", "u");
  r.AddReplacement("MODULE", "m");
  r.SetPerUser(true);
  ASSERT_EQ(r.Register(kScript), S_OK);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\Plain"), "p");
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software\\Classes\\Plain"), "<no key>");
}

TEST_F(RegistrarTest, BadScriptsWriteNothing) {
  // In order: an unterminated quote, an unknown replacement, an unknown type, a DWORD that is not
  // a number, a missing closing brace and an unknown root key.
  const char* bad[] = {
      "HKCR\n{\n  A = s 'x'\n  B = s 'unterminated\n}\n",
      "HKCR\n{\n  A = s '%UNKNOWN%'\n}\n",
      "HKCR\n{\n  A = q 'x'\n}\n",
      "HKCR\n{\n  A = d 'twelve'\n}\n",
      "HKCR\n{\n  A = s 'x'\n",
      "HKXX\n{\n  A = s 'x'\n}\n",
  };
  for (const char* s : bad) {
    plat::Registrar r;
    EXPECT_EQ(r.Register(s), E_INVALIDARG) << s;
    EXPECT_FALSE(r.LastError().empty());
    // The first script has a valid A before its error, yet no A appears, so nothing is written
    // until the whole script has parsed.
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "A"), "<no key>") << s;
  }
}

}  // namespace
