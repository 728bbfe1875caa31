// The signer as a COM server: registered by class identifier, created through CoCreateInstance,
// called through its function tables, failing with the HRESULTs and error information the
// signing library maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole.h"
#include "pkifixture.h"
#include "platform.h"
#include "signer_interfaces.h"
#include "testsupport.h"
#include "userhook.h"
#include "winreg.h"
#include "winuser.h"

// The server's registration exports, called straight from this process so that CoCreateInstance in
// SetUp finds the class in-process.
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

// Owns a BSTR made from UTF-8 text and frees it at scope end. A temporary such as Bstr(c.path) in
// a call lives until the end of the full expression, so the callee always sees a live string.
struct Bstr {
  BSTR b;
  explicit Bstr(const std::string& utf8) : b(plat::Utf8ToBstr(utf8)) {}
  ~Bstr() { SysFreeString(b); }
  operator BSTR() const { return b; }
};

// Converts a BSTR that the callee allocated and then frees it, so each string out-parameter must
// be passed here exactly once.
std::string TakeUtf8(BSTR b) {
  std::string s = plat::BstrToUtf8(b);
  SysFreeString(b);
  return s;
}

// Builds a one-dimensional VT_UI1 SAFEARRAY whose first index is `lower`; the caller owns the
// VARIANT and must VariantClear it. With lower = 1 and the 21 bytes of "<DATA><A>1</A></DATA>",
// the indices run from 1 to 21.
VARIANT ByteArray(const std::string& bytes, LONG lower = 0) {
  VARIANT v;
  VariantInit(&v);
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, lower, ULONG(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(sa, &data);
  // An empty string has nothing to copy, so memcpy is skipped.
  if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(sa);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = sa;
  return v;
}

// Reads the bytes of a VT_UI1 array result; the signer's output is expected to start at index 0
// whatever bound its input had. hi starts at -1 so that, if the bounds cannot be read, the length
// hi - lo + 1 comes out as 0.
std::string BytesOf(const VARIANT& v) {
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  if (v.vt != (VT_ARRAY | VT_UI1)) return {};
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  EXPECT_EQ(lo, 0);
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  std::string s(static_cast<char*>(data), static_cast<size_t>(hi - lo + 1));
  SafeArrayUnaccessData(v.parray);
  return s;
}

// Takes over the thread's current error object, which GetErrorInfo hands out and clears, and
// returns its description as UTF-8. The result is empty when no error object was set.
std::string ErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR d = nullptr;
  info->GetDescription(&d);
  info->Release();
  return TakeUtf8(d);
}

// Each test starts with COM initialized, the server registered and a fresh signer behind its dual
// interface. TearDown releases the signer before COM is uninitialized.
class SignerCom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CLSigner, nullptr, CLSCTX_INPROC_SERVER, IID_CLISignature2,
                               reinterpret_cast<void**>(&signer_)),
              S_OK);
  }
  void TearDown() override {
    if (signer_) signer_->Release();
    CoUninitialize();
  }

  // Declared before env_ so that it already exists when env_ reads its path. VS_PLAT_ROOT points
  // the component at this folder, which is where token paths from the registry resolve.
  vstest::TempDir root_;
  vstest::ScopedEnv env_{"VS_PLAT_ROOT", root_.path()};
  const vstest::PkiFixture& pki_ = vstest::PkiFixture::Get();
  CLISignature2* signer_ = nullptr;
};

TEST_F(SignerCom, OpenFailuresCarryTheirHresultAndDescription) {
  struct Case {
    std::string path, password;
    HRESULT hr;
  } cases[] = {
      {pki_.dir + "/missing.p12", pki_.password, HRESULT(0x800703EEu)},
      {pki_.broken_p12, pki_.password, HRESULT(0x80092009u)},
      {pki_.valid_p12, "wrong", HRESULT(0x80070056u)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A non-null dummy, so that the check below shows a failed open writes nullptr rather than
    // leaving the out-parameter as it was.
    CLICertificateInfo2* info = reinterpret_cast<CLICertificateInfo2*>(1);
    EXPECT_EQ(signer_->OpenCertificateFile(Bstr(c.path), Bstr(c.password), &info), c.hr);
    EXPECT_EQ(info, nullptr);
    std::string description = ErrorDescription();
    EXPECT_FALSE(description.empty());
    // The description is built from the failure, yet it must not echo the password that was passed
    // in.
    EXPECT_EQ(description.find("wrong"), std::string::npos) << "the password must not show";
  }
}

TEST_F(SignerCom, CertificateInformationThroughItsTable) {
  CLICertificateInfo2* info = nullptr;
  ASSERT_EQ(signer_->OpenCertificateFile(Bstr(pki_.valid_p12), Bstr(pki_.password), &info), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(info->Get_SubjectName(&text), S_OK);
  EXPECT_EQ(TakeUtf8(text), "CN=テスト 太郎, O=Test Office, C=JP");
  ASSERT_EQ(info->Get_IssuerName(&text), S_OK);
  EXPECT_EQ(TakeUtf8(text), "CN=" + pki_.issuer_cn + ", C=JP");
  ASSERT_EQ(info->Get_SerialNumber(&text), S_OK);
  EXPECT_EQ(TakeUtf8(text), "1A2B3C4D5E");
  LONG lo = 0, hi = 0;
  ASSERT_EQ(info->Get_NotBeforeLow(&lo), S_OK);
  ASSERT_EQ(info->Get_NotBeforeHigh(&hi), S_OK);
  // The two LONG halves are joined as unsigned values, so a low half with its top bit set does not
  // sign-extend into the high half.
  uint64_t ticks = (uint64_t(uint32_t(hi)) << 32) | uint32_t(lo);
  // Unix seconds are shifted to the FILETIME epoch and scaled to 10^7 ticks per second.
  EXPECT_EQ(ticks, uint64_t(pki_.valid_not_before + 11644473600LL) * 10000000ULL);
  ASSERT_EQ(info->Get_NotAfterLow(&lo), S_OK);
  ASSERT_EQ(info->Get_NotAfterHigh(&hi), S_OK);
  ticks = (uint64_t(uint32_t(hi)) << 32) | uint32_t(lo);
  EXPECT_EQ(ticks, uint64_t(pki_.valid_not_after + 11644473600LL) * 10000000ULL);
  VARIANT valid;
  VariantInit(&valid);
  ASSERT_EQ(info->Get_IsValid(&valid), S_OK);
  EXPECT_EQ(valid.vt, VT_BOOL);
  EXPECT_EQ(valid.boolVal, VARIANT_TRUE);
  info->Release();

  // An expired certificate still opens; only IsValid reports it as false.
  ASSERT_EQ(signer_->OpenCertificateFile(Bstr(pki_.expired_p12), Bstr(pki_.password), &info),
            S_OK);
  ASSERT_EQ(info->Get_IsValid(&valid), S_OK);
  EXPECT_EQ(valid.boolVal, VARIANT_FALSE);
  info->Release();
}

TEST_F(SignerCom, SignsByteArraysWithTheLastOpenedCertificate) {
  VARIANT out;
  VariantInit(&out);
  // Lower bound 1, so the signer has to read the array from its own bound rather than from index
  // 0.
  VARIANT data = ByteArray("<DATA><A>1</A></DATA>", 1);
  // No certificate has been opened yet, so signing fails.
  EXPECT_TRUE(FAILED(signer_->SignXtxData(data, &out, Bstr(""), Bstr(""))));

  CLICertificateInfo2* info = nullptr;
  ASSERT_EQ(signer_->OpenCertificateFile(Bstr(pki_.valid_p12), Bstr(pki_.password), &info), S_OK);
  info->Release();
  ASSERT_EQ(signer_->SignXtxData(data, &out, Bstr(""), Bstr("ID1")), S_OK);
  EXPECT_TRUE(pki_.VerifiesWithXmlsec(BytesOf(out)));
  VariantClear(&out);
  ASSERT_EQ(signer_->SignCertRegistData(data, &out, 2, Bstr(""), Bstr("")), S_OK);
  EXPECT_TRUE(pki_.VerifiesWithXmlsec(BytesOf(out)));
  VariantClear(&out);
  VariantClear(&data);

  struct Case {
    const char* what;
    VARIANT data;
  } bad[] = {{"not XML", ByteArray("not xml at all")}, {"empty variant", VARIANT{}}};
  for (auto& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(signer_->SignXtxData(c.data, &out, Bstr(""), Bstr("")), E_INVALIDARG);
    VariantClear(&c.data);
  }
}

TEST_F(SignerCom, CardFromTheRegistryWithPinFromTheUser) {
  // A token is a PKCS#12 file under the root folder, registered under its provider's name.
  std::string file = pki_.WriteValidP12("token-card.p12", "4321");
  // The registered path is relative to the root folder, so the token's copy goes under tokens/
  // there.
  CreateDirectoryA((root_.path() + "/tokens").c_str(), nullptr);
  vstest::WriteFile(root_.file("tokens/card.p12"), vstest::ReadFile(file));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\SignerComponent\\Tokens\\Test Card CSP",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char value[] = "tokens/card.p12";
  // sizeof counts the terminating NUL, which a REG_SZ value stores.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\SignerComponent\\Tokens\\Escaping CSP",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A path that leaves the root folder; opening under this provider must fail exactly as an
  // unknown provider does.
  const char outside[] = "../outside.p12";
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(outside), sizeof outside);
  RegCloseKey(key);

  std::string pin = "4321";
  // The hook answers OK only to the PIN prompt. `pin` is captured by reference, so changing it
  // between calls changes the next answer.
  plat::UserHook old = plat::SetUserHook([&](const plat::Question& q) {
    plat::Answer a;
    a.result = q.owner == "SignerPinPrompt" ? IDOK : IDCANCEL;
    a.text = pin;
    return a;
  });
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how COM passes an omitted optional argument.
  VARIANT omitted;
  VariantInit(&omitted);
  omitted.vt = VT_ERROR;
  omitted.scode = DISP_E_PARAMNOTFOUND;
  CLICertificateInfo2* info = nullptr;
  EXPECT_EQ(signer_->OpenCertificateCsp(Bstr("No Such CSP"), omitted, &info),
            HRESULT(0x8010000Cu));
  EXPECT_EQ(signer_->OpenCertificateCsp(Bstr("Escaping CSP"), omitted, &info),
            HRESULT(0x8010000Cu));
  // A wrong PIN gets its own result, distinct from that of an unknown provider.
  pin = "0000";
  EXPECT_EQ(signer_->OpenCertificateCsp(Bstr("Test Card CSP"), omitted, &info),
            HRESULT(0x8010006Bu));
  pin = "4321";
  ASSERT_EQ(signer_->OpenCertificateCsp(Bstr("Test Card CSP"), omitted, &info), S_OK);
  BSTR serial = nullptr;
  info->Get_SerialNumber(&serial);
  EXPECT_EQ(TakeUtf8(serial), "1A2B3C4D5E");
  info->Release();
  // Puts the previous hook back, so later tests do not get these answers.
  plat::SetUserHook(old);
}

TEST_F(SignerCom, RunningInstanceIsFoundInTheRunningObjectTable) {
  DWORD cookie = 0;
  // A strong registration keeps the object alive in the table until the revoke at the end.
  ASSERT_EQ(RegisterActiveObject(signer_, CLSID_CLSigner, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  IUnknown* running = nullptr;
  ASSERT_EQ(GetActiveObject(CLSID_CLSigner, nullptr, &running), S_OK);
  CLISignature2* again = nullptr;
  ASSERT_EQ(running->QueryInterface(IID_CLISignature2, reinterpret_cast<void**>(&again)), S_OK);
  // COM identity: the interface fetched through the running object table is the very object
  // created in SetUp.
  EXPECT_EQ(again, signer_);
  again->Release();
  running->Release();
  RevokeActiveObject(cookie, nullptr);
}

}  // namespace
