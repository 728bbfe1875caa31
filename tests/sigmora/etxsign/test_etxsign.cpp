// The signing layer and the signing object over the real signing component: certificate
// selection through the scripted dialogs, the signer codes and their messages, the signature
// kinds, and signatures that a standard verifier accepts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EtxSign.h"
#include "Sigmora_TLB.h"
#include "forms.h"
#include "ole.h"
#include "pkifixture.h"
#include "platform.h"
#include "scripteduser.h"
#include "testsupport.h"
#include "userhook.h"
#include "winuser.h"

namespace {

// Converts text from the code page into UTF-8, so results the library returns in the code page can
// be compared with the UTF-8 literals below.
std::string U8(const std::string& ansi) { return vcl::AnsiToUtf8(ansi); }

// UTF-8 text as saved in `encoding`; empty when the text has no form there.
std::string SavedAs(const std::string& utf8, const char* encoding) {
  // iconv_open returns iconv_t(-1) for an encoding name iconv does not know, and the text then has
  // no saved form either.
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == iconv_t(-1)) return {};
  // Twice the UTF-8 size is room enough for the three encodings tested below, since none of them
  // needs more bytes for a character than UTF-8 does; a character with no form in the target makes
  // iconv return size_t(-1), which empties the result.
  std::string in(utf8), out(in.size() * 2, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t in_left = in.size(), out_left = out.size();
  bool ok = iconv(cd, &src, &in_left, &dst, &out_left) != size_t(-1);
  iconv_close(cd);
  // Drops the unused tail: out_left is the part of the buffer iconv left unwritten.
  out.resize(out.size() - out_left);
  return ok ? out : std::string();
}

// Registers an in-process server of the build by calling its own DllRegisterServer.
void RegisterServer(const std::string& relative) {
  // The directory the build put its binaries in; the server path is relative to it.
  const char* bin = std::getenv("VS_TEST_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  // RTLD_NOW resolves every symbol at once, so a library with a missing symbol fails here with
  // dlerror's reason rather than later inside a call; the handle is never closed, so the server
  // stays loaded for the rest of the process.
  void* lib = dlopen((std::string(bin) + "/" + relative).c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
}

// The person at the dialogs: chooses a certificate file and types a password, or cancels
// one of the two dialogs.
struct ScriptedUser : vstest::ScriptedUser {
  std::string file;
  std::string password;
  bool cancel_selection = false;
  bool cancel_password = false;
  int message_boxes = 0;
  int message_box_answer = IDCANCEL;

  ScriptedUser() {
    // The rule reads the fields when each question comes, so a test may change file, password or
    // the cancel flags between calls on the same user.
    rule = [this](const plat::Question& q) -> std::optional<plat::Answer> {
      plat::Answer a;
      // Each message box is counted and answered with message_box_answer; the default IDCANCEL
      // declines any retry the box offers.
      if (q.kind == plat::AskKind::MessageBox) {
        ++message_boxes;
        a.result = message_box_answer;
      } else if (q.owner == "TSyomeiDlgf") {
        // Picks the file choice and types the path; the dialog closes with OK unless
        // cancel_selection is set.
        a.fields["bFileRadio"] = "1";
        a.fields["eFileEdit"] = file;
        a.result = cancel_selection ? IDCANCEL : IDOK;
      } else if (q.owner == "TPassDlgf") {
        a.text = password;
        a.result = cancel_password ? IDCANCEL : IDOK;
      } else {
        // Any dialog this rule does not know is cancelled.
        a.result = IDCANCEL;
      }
      return a;
    };
  }
};

class EtxSign : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM has to be initialised on the thread before the server is registered and any object is
    // created; TearDown balances it.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterServer("components/signer/server/libsigner.so");
  }
  void TearDown() override { CoUninitialize(); }

  // root_ is built before env_, so VS_PLAT_ROOT already points at the fresh temporary directory
  // when SetUp runs.
  vstest::TempDir root_;
  vstest::ScopedEnv env_{"VS_PLAT_ROOT", root_.path()};
  const vstest::PkiFixture& pki_ = vstest::PkiFixture::Get();
};

// Each exception built from a code reports that code; each built from an HRESULT maps it to a
// signer code, and an unlisted HRESULT falls to -1; -5 has a code but no message.
TEST(EtxSignerCodes, CodesAndMessages) {
  struct Case {
    EQSignerException e;
    int code;
    const char* message;  // UTF-8
  } cases[] = {
      {EQSignerException::CreateCode(-201), -201, "署名対象のXTXファイルが不正です"},
      {EQSignerException::CreateCode(-104), -104, "キャンセルされました"},
      {EQSignerException::CreateCode(-901), -901, "署名種類が指定されていません"},
      {EQSignerException::CreateCode(-5), -5, ""},
      {EQSignerException("x", HRESULT(0x800703EEu), "", "", 0), -101,
       "電子証明書ファイルが見つかりません"},
      {EQSignerException("x", HRESULT(0x80092009u), "", "", 0), -102,
       "電子証明書ファイルが不正です"},
      {EQSignerException("x", HRESULT(0x80070056u), "", "", 0), -103,
       "入力されたパスワードが不正です"},
      {EQSignerException("x", HRESULT(0x80004005u), "", "", 0), -1,
       "予期せぬエラーが発生しました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.e.Code(), c.code);
    // CodeMessage is in the code page, so it is turned into UTF-8 before the comparison.
    EXPECT_EQ(U8(c.e.CodeMessage()), c.message);
  }
  // An exception made from a code carries ErrorCode 1, the same value the cancellations in
  // SelectionOutcomes report.
  EXPECT_EQ(EQSignerException::CreateCode(-201).ErrorCode, 1);
}

TEST(EtxDates, FileTimeHalvesWithoutTimeZoneShift) {
  // Whatever the local zone, the date stays in UTC.
  vstest::ScopedTz tz("Asia/Tokyo");
  struct Case {
    uint64_t ticks;
    double date;
  } cases[] = {
      {94353120000000000ULL, 0.0},                          // 1899-12-30 00:00
      {125911584000000000ULL, 36526.0},                     // 2000-01-01 00:00
      {125911584000000000ULL + 432000000000ULL, 36526.5},   // 2000-01-01 12:00
      {133485408000000000ULL + 9000000000ULL, 45292.0 + 0.25 / 24.0},  // 2024-01-01 00:15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    // The ticks are 100-nanosecond units split into a low and a high 32-bit half; 432000000000
    // ticks are 43200 seconds, half a day, hence 36526.5, and 9000000000 ticks are 15 minutes,
    // 0.25/24 of a day.
    EXPECT_NEAR(FileTimeHalvesToDate(LONG(uint32_t(c.ticks)), LONG(uint32_t(c.ticks >> 32))),
                c.date, 1e-9);
  }
}

TEST(EtxSignatureId, TimeStampAtFixedClocks) {
  struct Case {
    WORD hour, ms;
    int offset;
    const char* id;
  } cases[] = {
      {3, 45, 0, "2024020503040545"},
      {3, 123, 0, "20240205030405123"},
      {3, 5, 0, "2024020503040505"},
      {20, 0, 540, "2024020605040500"},  // local time: nine hours ahead, the next day
  };
  for (const auto& c : cases) {
    // 2024-02-05 at hour:04:05 with the given milliseconds; the zero in third place is the day of
    // the week, which the identifier does not use.
    SYSTEMTIME st{2024, 2, 0, 5, c.hour, 4, 5, c.ms};
    plat::SetFixedTime(&st, c.offset);
    // The identifier is year, month, day, hour, minute and second, then the milliseconds with at
    // least two digits: 45 gives "45", 5 gives "05", 123 gives "123"; with the 540-minute offset,
    // 20:04:05 becomes 05:04:05 on the sixth.
    EXPECT_EQ(MakeDefaultSignatureId(), c.id);
  }
  // Restores the real clock so later tests do not see the fixed time.
  plat::SetFixedTime(nullptr, 0);
}

TEST(EtxStreams, ByteArraysBothWays) {
  TMemoryStream empty;
  // An empty stream gives an empty VARIANT, not an array of zero bytes.
  VARIANT v = StreamToByteArray(empty);
  EXPECT_EQ(v.vt, VT_EMPTY);

  TMemoryStream source;
  source.Write("abc", 3);
  v = StreamToByteArray(source);
  ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
  LONG lo = -1, hi = -1;
  // A three-byte stream becomes an array with bounds 0 to 2.
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  VariantClear(&v);

  // An array based at 1 is still taken whole.
  VARIANT one;
  VariantInit(&one);
  one.vt = VT_ARRAY | VT_UI1;
  // Lower bound 1 with four elements: the copy has to start at the array's own lower bound, not at
  // index 0.
  one.parray = SafeArrayCreateVector(VT_UI1, 1, 4);
  void* data = nullptr;
  SafeArrayAccessData(one.parray, &data);
  memcpy(data, "wxyz", 4);
  SafeArrayUnaccessData(one.parray);
  TMemoryStream dest;
  // The byte already in the stream shows that the array is appended at the stream's position
  // rather than replacing its content.
  dest.Write(">", 1);
  ByteArrayToStream(one, dest);
  EXPECT_EQ(std::string(dest.Bytes.begin(), dest.Bytes.end()), ">wxyz");
  VariantClear(&one);

  VARIANT text;
  VariantInit(&text);
  text.vt = VT_I4;
  // A VARIANT that is not a byte array is refused with a type-cast exception.
  EXPECT_THROW(ByteArrayToStream(text, dest), EVariantTypeCastError);
}

TEST_F(EtxSign, SignerKindAndSigningWithoutSigner) {
  TQSignature sig(nullptr);
  TMemoryStream in, out;
  try {
    // Signing before any signer kind is chosen throws code -901.
    sig.SignStream(in, out, "");
    FAIL() << "signed without a signer";
  } catch (const EQSignerException& e) {
    EXPECT_EQ(e.Code(), -901);
  }
  sig.SetSignerKind(1);
  TQSigner* first = sig.Signer();
  ASSERT_NE(first, nullptr);
  // Choosing the same kind again keeps the signer object instead of making a new one.
  sig.SetSignerKind(1);
  EXPECT_EQ(sig.Signer(), first);
  sig.SetSignerKind(2);
  EXPECT_NE(dynamic_cast<TQCertNewRegistSigner*>(sig.Signer()), nullptr);
  // An unknown kind leaves no signer at all.
  sig.SetSignerKind(9);
  EXPECT_EQ(sig.Signer(), nullptr);
}

TEST_F(EtxSign, SelectionOutcomes) {
  ScriptedUser user;
  struct Case {
    const char* what;
    std::string file, password;
    bool cancel_selection, cancel_password;
    HRESULT ole_code;
    int code;
  } cases[] = {
      {"cancelled selection", pki_.valid_p12, pki_.password, true, false, 1, 0},
      {"cancelled password", pki_.valid_p12, pki_.password, false, true, 1, 0},
      {"missing file", pki_.dir + "/none.p12", pki_.password, false, false,
       HRESULT(0x800703EEu), -101},
      {"broken file", pki_.broken_p12, pki_.password, false, false, HRESULT(0x80092009u), -102},
      {"wrong password", pki_.valid_p12, "nope", false, false, HRESULT(0x80070056u), -103},
  };
  // Each case uses a fresh TQSignature, so a failed selection cannot inherit a certificate from an
  // earlier case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    user.file = c.file;
    user.password = c.password;
    user.cancel_selection = c.cancel_selection;
    user.cancel_password = c.cancel_password;
    TQSignature sig(nullptr);
    try {
      // A cancel in either dialog is also thrown, with ErrorCode 1 and code 0; a failing open
      // carries its HRESULT and the signer code mapped from it.
      sig.SelectCertificate("", "", 1);
      ADD_FAILURE() << "no exception";
    } catch (const EQSignerException& e) {
      EXPECT_EQ(e.ErrorCode, c.ole_code);
      EXPECT_EQ(e.Code(), c.code);
    }
    // A failed or cancelled selection leaves no certificate behind.
    EXPECT_EQ(sig.Certificate(), nullptr);
  }

  user.file = pki_.valid_p12;
  user.password = pki_.password;
  user.cancel_selection = user.cancel_password = false;
  TQSignature sig(nullptr);
  sig.SelectCertificate("", "", 1);
  TQCertificate* cert = sig.Certificate();
  ASSERT_NE(cert, nullptr);
  EXPECT_TRUE(cert->IsValid());
  EXPECT_EQ(U8(cert->GetSubjectName()), "CN=テスト 太郎, O=Test Office, C=JP");
  EXPECT_EQ(cert->GetSerialNumber(), "1A2B3C4D5E");
  // 25569 is the date number of 1970-01-01, so seconds since that epoch divided by 86400 and added
  // to it give the reported date.
  EXPECT_NEAR(cert->GetNotBefore(), 25569.0 + pki_.valid_not_before / 86400.0, 1e-6);
}

// ---- the signing object ------------------------------------------------------------------

struct Bstr {
  // Owns a BSTR made from UTF-8; a temporary passed to a call lives until the end of that
  // statement and is then freed.
  BSTR b;
  explicit Bstr(const std::string& utf8) : b(plat::Utf8ToBstr(utf8)) {}
  ~Bstr() { SysFreeString(b); }
  operator BSTR() const { return b; }
};

struct Result {
  LONG code = 0, status = 0;
  std::string text;
};

// Takes over the error object: it copies code, text and status, then releases it, so the caller
// must not use the pointer afterwards.
Result Read(IQrvWebSignError* e) {
  Result r;
  BSTR t = nullptr;
  e->get_ErrorCode(&r.code);
  e->get_ErrorText(&t);
  e->get_Status(&r.status);
  r.text = plat::BstrToUtf8(t);
  SysFreeString(t);
  e->Release();
  return r;
}

class SigningObject : public EtxSign {
 protected:
  void SetUp() override {
    EtxSign::SetUp();
    // Registered after the signer server, which the base SetUp registers first.
    RegisterServer("sigmora/Sigmora.so");
    ASSERT_EQ(CoCreateInstance(CLSID_QrvWebSign, nullptr, CLSCTX_INPROC_SERVER, IID_IQrvWebSign,
                               reinterpret_cast<void**>(&sign_)),
              S_OK);
  }
  void TearDown() override {
    // The object is released while COM is still initialised; the base TearDown then uninitialises
    // it.
    if (sign_) sign_->Release();
    EtxSign::TearDown();
  }
  Result SetCertificate(ScriptedUser& user, const std::string& file, LONG sign_type = 1) {
    user.file = file;
    // The helper always types the right password, so only the file decides the outcome.
    user.password = pki_.password;
    IQrvWebSignError* e = nullptr;
    EXPECT_EQ(sign_->SetCertificate(Bstr(""), Bstr(""), sign_type, &e), S_OK);
    return Read(e);
  }
  Result DoSign(const std::string& id, LONG type, bool zeimu = false) {
    IQrvWebSignError* e = nullptr;
    // The third argument carries zeimu; the fourth is always false here.
    EXPECT_EQ(sign_->DoSign(Bstr(id), type, zeimu ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE,
                            &e),
              S_OK);
    return Read(e);
  }
  std::string GetData(const std::string& id) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(sign_->GetData(Bstr(id), &v), S_OK);
    // Anything but a BSTR reads as empty text.
    std::string s = v.vt == VT_BSTR ? plat::BstrToUtf8(v.bstrVal) : "";
    VariantClear(&v);
    return s;
  }

  IQrvWebSign* sign_ = nullptr;
};

// A certificate file in a folder whose name the code page cannot hold (〜 as a Linux input
// method types it, an emoji, ¥) opens, typed into the path field or chosen with its open-file
// dialog (F4): both keep the path in UTF-8 and hand it to the signer whole.
TEST_F(SigningObject, CertificateInAFolderTheCodePageLacksOpens) {
  // The first three names hold characters the code page cannot represent; the plain one is the
  // baseline.
  for (const std::string folder : {"証明書〜", "証明書😀", "証明書¥", "証明書"}) {
    const std::string path = root_.file(folder) + "/me.p12";
    std::filesystem::create_directory(root_.file(folder));
    std::filesystem::copy_file(pki_.valid_p12, path);
    for (bool browse : {false, true}) {
      SCOPED_TRACE(folder + (browse ? " chosen" : " typed"));
      ScriptedUser user;
      user.rule = [&](const plat::Question& q) -> std::optional<plat::Answer> {
        plat::Answer a;
        a.result = IDOK;
        if (q.kind == plat::AskKind::OpenFile) {
          // The open-file dialog answers with the full UTF-8 path, which then has to survive the
          // trip back into the selection dialog.
          a.text = path;
        } else if (q.owner == "TSyomeiDlgf") {
          a.fields["bFileRadio"] = "1";
          if (browse) {
            // F4 opens the file dialog instead of typing into eFileEdit.
            a.fields["keys"] = "F4";
          } else {
            a.fields["eFileEdit"] = path;
          }
        } else if (q.owner == "TPassDlgf") {
          a.text = pki_.password;
        } else {
          a.result = IDCANCEL;
        }
        return a;
      };
      IQrvWebSignError* e = nullptr;
      ASSERT_EQ(sign_->SetCertificate(Bstr(""), Bstr(""), 1, &e), S_OK);
      Result r = Read(e);
      EXPECT_EQ(r.code, 0) << r.text;
      EXPECT_EQ(r.status, SIGN_STATUS_NONE);  // opened: neither a failure nor a cancel
    }
  }
}

TEST_F(SigningObject, EachSignTypeTakesItsPath) {
  ScriptedUser user;
  Result sel = SetCertificate(user, pki_.valid_p12);
  EXPECT_EQ(sel.code, 0);
  EXPECT_EQ(sel.status, SIGN_STATUS_NONE);
  // Both identifiers are set before signing, since several types take their signature Id from
  // them.
  sign_->put_NozeishaID(Bstr("N123"));
  sign_->put_ZeirisiID(Bstr("Z456"));

  struct Case {
    LONG type;
    LONG code, status;
    const char* text;
    const char* signature_id;  // in the signed data; null: nothing signed
  } cases[] = {
      {1, 0, SIGN_STATUS_OK, "", "N123"},
      {2, 0, SIGN_STATUS_OK, "", "9999999999999999"},
      {3, 0, SIGN_STATUS_OK, "", "Z456"},
      {6, 0, SIGN_STATUS_OK, "", "N123"},
      {7, 0, SIGN_STATUS_OK, "", "N123"},
      {8, 0, SIGN_STATUS_OK, "", "N123"},
      {4, -1, SIGN_STATUS_NONE, "税務代理署名は未実装です", nullptr},
      {5, -1, SIGN_STATUS_NONE, "添付書面署名は未実装です", nullptr},
      {0, 0, SIGN_STATUS_NONE, "", nullptr},
      {9, 0, SIGN_STATUS_NONE, "", nullptr},
  };
  // Types 1, 6, 7 and 8 sign with N123 as Id, 2 with sixteen nines, 3 with Z456; 4 and 5 fail with
  // -1 and a message; 0 and 9 return code 0 and status NONE and sign nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A separate item per type, so each case reads back only its own data.
    std::string id = "item" + std::to_string(c.type);
    std::string xml = "<TAX><V>" + std::to_string(c.type) + " 申告</V></TAX>";
    sign_->AddData(Bstr(id), Bstr(xml));
    Result r = DoSign(id, c.type);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.text, c.text);
    std::string data = GetData(id);
    if (c.signature_id) {
      // A signed item carries the expected Id, still holds the non-ASCII text, and passes a
      // standard XML signature verifier.
      EXPECT_NE(data.find(std::string("Id=\"") + c.signature_id + "\""), std::string::npos);
      EXPECT_NE(data.find("申告"), std::string::npos);
      EXPECT_TRUE(pki_.VerifiesWithXmlsec(data));
    } else {
      // When nothing is signed, the item comes back exactly as it was added.
      EXPECT_EQ(data, xml);
    }
  }
}

TEST_F(SigningObject, DeclaredEncodingsVerifyWhenSavedInThem) {
  ScriptedUser user;
  ASSERT_EQ(SetCertificate(user, pki_.valid_p12).code, 0);
  // The page's text is characters; its declaration names the encoding it will be saved in.
  struct Case {
    const char* encoding;
    const char* text;
  } cases[] = {
      {"ISO-8859-1", "Café, crème brûlée"},
      {"Shift_JIS", "申告データ　ｼﾝｺｸ"},
      {"UTF-8", "申告 café"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    std::string declaration = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>";
    std::string xml = declaration + "\n<TAX><V>" + c.text + "</V></TAX>";
    sign_->AddData(Bstr(c.encoding), Bstr(xml));
    Result r = DoSign(c.encoding, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.status, SIGN_STATUS_OK);
    std::string data = GetData(c.encoding);
    // Signing keeps the declaration, so the saved page still names its encoding.
    EXPECT_EQ(data.substr(0, declaration.size()), declaration);
    EXPECT_NE(data.find(std::string("<V>") + c.text + "</V>"), std::string::npos) << data;
    // The signed text is converted to the declared encoding, as the page would save it, and
    // verification has to pass on those bytes rather than on the UTF-8 text.
    std::string saved = SavedAs(data, c.encoding);
    // An empty result would mean iconv could not produce that form, and the verification below
    // would prove nothing.
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(pki_.VerifiesWithXmlsec(saved)) << data;
  }
}

TEST_F(SigningObject, FailuresReachThePageAsCodesAndMessages) {
  ScriptedUser user;
  sign_->AddData(Bstr("x"), Bstr("this is not XML"));
  sign_->AddData(Bstr("ok"), Bstr("<a/>"));

  // Nothing selected yet: nothing is signed.
  Result r = DoSign("ok", 1);
  // Signing before any certificate is selected fails with -1 and status NG, and the item is left
  // unchanged.
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.status, SIGN_STATUS_NG);
  EXPECT_EQ(GetData("ok"), "<a/>");

  // A cancelled dialog, an open that fails without retry, an expired certificate.
  user.cancel_selection = true;
  r = SetCertificate(user, pki_.valid_p12);
  // A cancel is not an error: code 0, but with the cancel message and status CANCEL.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "キャンセルされました");
  EXPECT_EQ(r.status, SIGN_STATUS_CANCEL);
  user.cancel_selection = false;

  user.message_boxes = 0;
  r = SetCertificate(user, pki_.broken_p12);
  EXPECT_EQ(r.code, -102);
  EXPECT_EQ(r.text, "電子証明書ファイルが不正です");
  EXPECT_EQ(r.status, SIGN_STATUS_NG);
  // One message box reports the failed open; its default IDCANCEL answer ends the selection
  // without a retry.
  EXPECT_EQ(user.message_boxes, 1);

  r = SetCertificate(user, pki_.expired_p12);
  // An expired certificate opens but is rejected with -1 and its own message, not with a file
  // code.
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.text, "有効期間内の電子証明書ではありません。");
  EXPECT_EQ(r.status, SIGN_STATUS_NG);
  IQrvWebSignCertificate* cert = nullptr;
  sign_->get_Certificate(&cert);
  BSTR subject = nullptr;
  cert->get_SubjectName(&subject);
  // The certificate object stays empty after the rejection.
  EXPECT_EQ(SysStringLen(subject), 0u);
  SysFreeString(subject);
  // The expired certificate is not used to sign.
  r = DoSign("ok", 1);
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.text, "有効期間内の電子証明書ではありません。");
  EXPECT_EQ(GetData("ok"), "<a/>");

  // A valid one fills the certificate object; data that is not XML is refused.
  r = SetCertificate(user, pki_.valid_p12);
  EXPECT_EQ(r.status, SIGN_STATUS_NONE);
  // The certificate object fetched before now shows the new selection, so it follows the current
  // certificate rather than holding what was there when it was fetched.
  cert->get_SubjectName(&subject);
  EXPECT_EQ(plat::BstrToUtf8(subject), "CN=テスト 太郎, O=Test Office, C=JP");
  SysFreeString(subject);
  DATE not_after = 0;
  cert->get_NotAfter(&not_after);
  // Same epoch arithmetic as for the not-before date: 25569 plus seconds over 86400.
  EXPECT_NEAR(not_after, 25569.0 + pki_.valid_not_after / 86400.0, 1e-6);
  cert->Release();
  r = DoSign("x", 1);
  // Data that does not parse as XML is refused with -201 and left as it was added.
  EXPECT_EQ(r.code, -201);
  EXPECT_EQ(r.text, "署名対象のXTXファイルが不正です");
  EXPECT_EQ(r.status, SIGN_STATUS_NG);
  EXPECT_EQ(GetData("x"), "this is not XML");
}

TEST_F(SigningObject, RetryAfterAFailedOpen) {
  ScriptedUser user;
  user.file = pki_.valid_p12;
  // The first password is wrong, so the first open fails with -103.
  user.password = "first try wrong";
  user.message_box_answer = IDRETRY;
  // The retry question comes back with the same dialogs; the second answer is right.
  plat::UserHook scripted = plat::SetUserHook(nullptr);
  int boxes = 0;
  plat::SetUserHook([&](const plat::Question& q) {
    if (q.kind == plat::AskKind::MessageBox) {
      ++boxes;
      // The box names both the code and its message; the password is corrected before answering,
      // so the dialogs asked again after the retry get the right one.
      EXPECT_NE(q.text.find("-103 入力されたパスワードが不正です"), std::string::npos);
      user.password = pki_.password;
      plat::Answer a;
      a.result = IDRETRY;
      return a;
    }
    return scripted(q);
  });
  IQrvWebSignError* e = nullptr;
  ASSERT_EQ(sign_->SetCertificate(Bstr(""), Bstr(""), 1, &e), S_OK);
  Result r = Read(e);
  // Exactly one retry was needed, and the second open succeeded.
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.status, SIGN_STATUS_NONE);
  // Puts the scripted hook back before the user goes out of scope.
  plat::SetUserHook(scripted);
}

}  // namespace
