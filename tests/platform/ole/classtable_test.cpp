// The process's own class table: registered class objects answer creation before the registry,
// by context and use flags, until they are revoked.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ole.h"
#include "testsupport.h"
#include "windows.h"

namespace {

const CLSID kClass = {0x11, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

// A factory whose instances are the factory's own counter object, so a test sees which
// factory answered and how many references the table holds.
class CountingFactory final : public IClassFactory {
 public:
  // The tag tells factories apart. refs starts at 1 for the test's own reference, so a count of 2
  // means the class table holds one more, and a count back at 1 means the table gave it back.
  explicit CountingFactory(int tag) : tag(tag) {}
  // Only IUnknown and IClassFactory are answered, each with the factory itself plus a reference.
  // Any other interface clears the out pointer and fails, which is what the IDispatch request
  // further down expects.
  STDMETHOD(QueryInterface)(REFIID riid, void** o) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *o = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *o = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  // Release only counts down and never frees. Each factory lives on the test's stack, so refs
  // alone shows what the table took and returned.
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  // Aggregation is refused. Otherwise each call bumps created and hands back the factory itself,
  // so the pointer a creation returns names the registration that answered it.
  STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** o) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    created++;
    return QueryInterface(riid, o);
  }
  STDMETHOD(LockServer)(BOOL) override { return S_OK; }
  int tag;
  std::atomic<ULONG> refs{1};
  int created = 0;
};

// Requests IClassFactory for kClass in the given context. Since every instance is its factory,
// comparing the result with a factory's address shows who answered.
HRESULT Create(DWORD context, IClassFactory** out) {
  return CoCreateInstance(kClass, nullptr, context, IID_IClassFactory, reinterpret_cast<void**>(out));
}

// Holds an apartment for the scope. Registrations made before one exists fail with
// CO_E_NOTINITIALIZED, as the first registration in the next test checks.
struct Apartment {
  Apartment() { CoInitialize(nullptr); }
  ~Apartment() { CoUninitialize(); }
};

}  // namespace

TEST(ClassTable, RegisteredObjectAnswersBeforeTheRegistryUntilRevoked) {
  vstest::TempDir dir;
  vstest::ScopedEnv root("VS_PLAT_ROOT", dir.path());
  CountingFactory f(1);
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(kClass, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            CO_E_NOTINITIALIZED);
  Apartment apt;
  // The registry names a library that cannot be loaded: only the table can answer.
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Classes\\CLSID\\{00000011-0002-0003-0405-060708090A0B}\\InprocServer32",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // This file is never created, so the library the registry names can never be loaded. A success
  // can only come from the table, and once the table is empty a creation fails with
  // CO_E_DLLNOTFOUND.
  std::string path = dir.file("missing.so");
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
  RegCloseKey(k);

  ASSERT_EQ(CoRegisterClassObject(kClass, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // Registration took one reference on top of the test's own.
  EXPECT_EQ(f.refs.load(), 2u);
  // A multiple-use registration answers every request, so created reaches 2 after two rounds.
  for (int i = 0; i < 2; i++) {
    IClassFactory* got = nullptr;
    ASSERT_EQ(Create(CLSCTX_INPROC_SERVER, &got), S_OK);
    EXPECT_EQ(got, &f);
    got->Release();
  }
  EXPECT_EQ(f.created, 2);
  IUnknown* wrong = nullptr;
  EXPECT_EQ(CoGetClassObject(kClass, CLSCTX_INPROC_SERVER, nullptr, IID_IDispatch,
                             reinterpret_cast<void**>(&wrong)),
            E_NOINTERFACE);

  // The latest registration answers; revoking it uncovers the earlier one.
  CountingFactory g(2);
  DWORD cookie2 = 0;
  ASSERT_EQ(CoRegisterClassObject(kClass, &g, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie2), S_OK);
  IClassFactory* got = nullptr;
  ASSERT_EQ(Create(CLSCTX_INPROC_SERVER, &got), S_OK);
  EXPECT_EQ(got, &g);
  got->Release();
  // Revoking gives back the table's reference to g, leaving only the test's, and f answers again.
  EXPECT_EQ(CoRevokeClassObject(cookie2), S_OK);
  EXPECT_EQ(g.refs.load(), 1u);
  ASSERT_EQ(Create(CLSCTX_INPROC_SERVER, &got), S_OK);
  EXPECT_EQ(got, &f);
  got->Release();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(f.refs.load(), 1u);
  // With nothing registered, the request falls through to the registry entry and fails on the
  // missing library.
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, &got), CO_E_DLLNOTFOUND);
  // A cookie already revoked is unknown to the table. A null class object is refused outright.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(CoRegisterClassObject(kClass, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            E_INVALIDARG);
}

TEST(ClassTable, ContextsAndUseFlags) {
  vstest::TempDir dir;
  vstest::ScopedEnv root("VS_PLAT_ROOT", dir.path());
  Apartment apt;
  struct Case {
    const char* what;
    DWORD context;
    DWORD flags;
    DWORD asked;
    int answers;  // how many of three requests the registration answers
  };
  // A single-use registration answers one request and then no more. A local-server registration
  // with multiple use also serves in-process requests, but MULTI_SEPARATE keeps it to local ones.
  // An in-process registration never serves a local request, and a suspended one serves nothing.
  const Case cases[] = {
      {"in-process, multiple use", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, CLSCTX_INPROC_SERVER, 3},
      {"single use answers once", CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, CLSCTX_INPROC_SERVER, 1},
      {"local server, multiple use serves in-process", CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
       CLSCTX_INPROC_SERVER, 3},
      {"local server, separate: not in-process", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE,
       CLSCTX_INPROC_SERVER, 0},
      {"local server, separate: local requests", CLSCTX_LOCAL_SERVER, REGCLS_MULTI_SEPARATE,
       CLSCTX_LOCAL_SERVER, 3},
      {"in-process only: not for a local request", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
       CLSCTX_LOCAL_SERVER, 0},
      {"suspended: out of view", CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED,
       CLSCTX_INPROC_SERVER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingFactory f(0);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClass, &f, c.context, c.flags, &cookie), S_OK);
    // Counts successes only; a request the registration does not answer may fail with any code.
    int answered = 0;
    for (int i = 0; i < 3; i++) {
      IClassFactory* got = nullptr;
      if (Create(c.asked, &got) == S_OK) {
        EXPECT_EQ(got, &f);
        got->Release();
        answered++;
      }
    }
    EXPECT_EQ(answered, c.answers);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // However many requests were answered, every reference the table or a creation took has been
    // returned by now.
    EXPECT_EQ(f.refs.load(), 1u);
  }

  CountingFactory f(0);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClass, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED,
                                  &cookie),
            S_OK);
  IClassFactory* got = nullptr;
  // A suspended registration stays invisible until CoResumeClassObjects makes it answer.
  EXPECT_EQ(Create(CLSCTX_INPROC_SERVER, &got), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoResumeClassObjects(), S_OK);
  ASSERT_EQ(Create(CLSCTX_INPROC_SERVER, &got), S_OK);
  got->Release();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}
