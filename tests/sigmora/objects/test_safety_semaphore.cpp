// Scripting safety per interface, the live-object count on the named semaphore (within one
// process and across two), and registration as an in-process server.
#include <sys/wait.h>

#include "objects_fixture.h"
#include "wincrypt.h"
#include "windows.h"

using namespace sigtest;

// The library's exports are declared here so the test can call them directly.
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
extern "C" HRESULT DllCanUnloadNow();

namespace {

// The semaphore's count now, read by releasing it once and taking that back.
LONG Count() {
  // CreateSemaphoreA opens the existing named semaphore with its current count; the initial 0 and
  // maximum 100 apply only if it is created here. ReleaseSemaphore reports the count before its
  // increment, and the zero-timeout wait takes that one back. If the release fails, -1 is
  // returned.
  HANDLE h = CreateSemaphoreA(nullptr, 0, 100, "Sigmora");
  LONG previous = -1;
  if (ReleaseSemaphore(h, 1, &previous)) WaitForSingleObject(h, 0);
  CloseHandle(h);
  return previous;
}

}  // namespace

// IDispatch supports options 3 with 1 enabled, and the object's other interfaces report 3 and 0.
// Interfaces the object lacks give E_NOINTERFACE with both outputs set to 0. Setting 3,3 returns
// the same HRESULT as getting.
TEST_F(ObjectTest, InterfaceSafetyTable) {
  IQrvWebSign* s = NewSign();
  IObjectSafety* safety = nullptr;
  ASSERT_EQ(s->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)), S_OK);
  struct Case {
    const IID* iid;
    HRESULT hr;
    DWORD supported, enabled;
  } cases[] = {
      {&IID_IDispatch, S_OK, 3, 1},
      {&IID_IQrvWebSign, S_OK, 3, 0},
      {&IID_IUnknown, S_OK, 3, 0},
      {&IID_IObjectSafety, S_OK, 3, 0},
      {&IID_IQrvWebSignError, E_NOINTERFACE, 0, 0},
      {&IID_IClassFactory, E_NOINTERFACE, 0, 0},
  };
  for (const Case& c : cases) {
    // 77 shows that both outputs are written even when the call fails with E_NOINTERFACE.
    DWORD supported = 77, enabled = 77;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(*c.iid, &supported, &enabled), c.hr);
    EXPECT_EQ(supported, c.supported);
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(*c.iid, 3, 3), c.hr);
  }
  DWORD d = 0;
  // A null output pointer in either place gives E_POINTER.
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &d), E_POINTER);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &d, nullptr), E_POINTER);
  // Setting changed nothing.
  DWORD supported = 0, enabled = 0;
  safety->GetInterfaceSafetyOptions(IID_IQrvWebSign, &supported, &enabled);
  EXPECT_EQ(enabled, 0u);
  safety->Release();
  s->Release();
}

TEST_F(ObjectTest, SemaphoreCountsLiveObjects) {
  // Each new object adds one. The first ClearData gives its one back, and Release gives it back
  // only if ClearData has not, so a's Release leaves the count at 0.
  IQrvWebSign* a = NewSign();
  EXPECT_EQ(Count(), 1);
  IQrvWebSign* b = NewSign();
  EXPECT_EQ(Count(), 2);
  a->ClearData();
  EXPECT_EQ(Count(), 1);
  a->ClearData();  // a second ClearData does not touch the semaphore
  EXPECT_EQ(Count(), 1);
  b->Release();  // destruction gives the count back
  EXPECT_EQ(Count(), 0);
  a->Release();
  EXPECT_EQ(Count(), 0);
}

TEST_F(ObjectTest, SemaphoreCountsAcrossProcesses) {
  IQrvWebSign* mine = NewSign();  // also makes the default key container before the fork
  // The child signals after creating its object and after ClearData, then blocks until the parent
  // answers. Each Count in the parent therefore sees a fixed state in the other process.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c;
    IQrvWebSign* theirs = NewSign();
    (void)!write(to_parent[1], "c", 1);
    (void)!read(to_child[0], &c, 1);
    theirs->ClearData();
    (void)!write(to_parent[1], "d", 1);
    (void)!read(to_child[0], &c, 1);
    theirs->Release();
    // _exit keeps the child from running the test framework's teardown and exit handlers inherited
    // from the parent.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  EXPECT_EQ(Count(), 2);
  (void)!write(to_child[1], "1", 1);
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  EXPECT_EQ(Count(), 1);
  (void)!write(to_child[1], "2", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  mine->Release();
  EXPECT_EQ(Count(), 0);
}

TEST_F(ObjectTest, CreationMakesTheDefaultKeyContainer) {
  IQrvWebSign* s = NewSign();
  s->Release();
  HCRYPTPROV prov = 0;
  // With flags 0, CryptAcquireContextA only opens an existing default container, so success plus a
  // signature key shows creating the object made them.
  ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, 0));
  HCRYPTKEY key = 0;
  EXPECT_TRUE(CryptGetUserKey(prov, AT_SIGNATURE, &key));
  CryptDestroyKey(key);
  CryptReleaseContext(prov, 0);
}

TEST_F(ObjectTest, RegisteredClassesAreCreatedByProgID) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  for (const char16_t* progid :
       {u"Sigmora.QrvWebSign", u"Sigmora.QrvWebSignCertificate", u"Sigmora.QrvWebSignError"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progid), &clsid), S_OK);
    IDispatch* d = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              S_OK);
    if (d) d->Release();
  }
  IQrvWebSign* live = NewSign();
  // DllCanUnloadNow reports S_FALSE while any object lives and S_OK once it is released.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  live->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  CLSID clsid{};
  // After unregistering, the ProgID no longer resolves.
  EXPECT_NE(CLSIDFromProgID(u"Sigmora.QrvWebSign", &clsid), S_OK);
  CoUninitialize();
}
