// Data items, version check, signature kinds that need no certificate, and the colours.
#include "NamedColors.h"
#include "objects_fixture.h"

using namespace sigtest;

// Identifier lookup ignores case, including full-width letters. A second AddData under an
// identifier that matches an existing item still returns S_OK but keeps the first value: "A" reads
// back "x", and "ｉｄ" reads back "full", not "other".
TEST_F(ObjectTest, IdentifiersIgnoreCaseAndTheFirstAddWins) {
  IQrvWebSign* s = NewSign();
  EXPECT_EQ(s->AddData(Bstr(u"a"), Bstr(u"x")), S_OK);
  EXPECT_EQ(s->AddData(Bstr(u"A"), Bstr(u"y")), S_OK);
  EXPECT_EQ(s->AddData(Bstr(u"ＩＤ"), Bstr(u"full")), S_OK);
  EXPECT_EQ(s->AddData(Bstr(u"ｉｄ"), Bstr(u"other")), S_OK);
  struct Case {
    std::u16string id, data;
  } cases[] = {{u"a", u"x"}, {u"A", u"x"}, {u"ｉｄ", u"full"}};
  for (const Case& c : cases) {
    VARIANT v;
    ASSERT_EQ(s->GetData(Bstr(c.id), &v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(Text(v.bstrVal), c.data);
    // The BSTR handed out by GetData belongs to the caller and is freed here on each pass.
    VariantClear(&v);
  }
  s->Release();
}

TEST_F(ObjectTest, DataOutsideTheCodePageComesBackExactly) {
  IQrvWebSign* s = NewSign();
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL and the text after it in the string. With the surrogate
  // pair and characters the code page lacks, the equality check below shows items are held as
  // full-length UTF-16, not converted or cut at the first NUL.
  const std::u16string data = u"<x>税 € 😀 \u00e9 \u0000 end</x>"s;
  ASSERT_EQ(s->AddData(Bstr(u"doc"), Bstr(data)), S_OK);
  VARIANT v;
  ASSERT_EQ(s->GetData(Bstr(u"doc"), &v), S_OK);
  EXPECT_EQ(Text(v.bstrVal), data);
  VariantClear(&v);
  s->Release();
}

TEST_F(ObjectTest, MissingItemAndLossyIdentifierFailWithErrorInfo) {
  IQrvWebSign* s = NewSign();
  VARIANT v;
  // v starts as VT_I4 so the next check shows a failing GetData resets the out variant to VT_EMPTY
  // instead of leaving it untouched.
  v.vt = VT_I4;
  EXPECT_EQ(s->GetData(Bstr(u"none"), &v), E_UNEXPECTED);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(LastErrorDescription(), u"署名データの取得に失敗しました。");
  // "€" has no place in the code page: as "?" it would meet the item "a?".
  ASSERT_EQ(s->AddData(Bstr(u"a?"), Bstr(u"plain")), S_OK);
  EXPECT_EQ(s->AddData(Bstr(u"a€"), Bstr(u"euro")), E_UNEXPECTED);
  EXPECT_EQ(LastErrorDescription(), u"識別子に使用できない文字が含まれています。");
  // The rejected identifier also fails on lookup, so it cannot reach the item "a?" through a lossy
  // conversion.
  EXPECT_EQ(s->GetData(Bstr(u"a€"), &v), E_UNEXPECTED);
  s->Release();
}

TEST_F(ObjectTest, ClearDataEmptiesTheTable) {
  IQrvWebSign* s = NewSign();
  s->AddData(Bstr(u"a"), Bstr(u"x"));
  EXPECT_EQ(s->ClearData(), S_OK);
  VARIANT v;
  // After ClearData the old item is gone. A new AddData under the same identifier then takes the
  // new value, because first-add-wins only applies to items still in the table.
  EXPECT_EQ(s->GetData(Bstr(u"a"), &v), E_UNEXPECTED);
  s->AddData(Bstr(u"a"), Bstr(u"new"));
  ASSERT_EQ(s->GetData(Bstr(u"a"), &v), S_OK);
  EXPECT_EQ(Text(v.bstrVal), u"new");
  VariantClear(&v);
  EXPECT_EQ(s->ClearData(), S_OK);
  s->Release();
}

TEST_F(ObjectTest, VersionCheckAgainst2110) {
  IQrvWebSign* s = NewSign();
  struct Case {
    LONG v[4];
    LONG check;
  } cases[] = {
      {{2, 1, 1, 0}, 0},  {{2, 0, 9, 9}, 1},  {{2, 1, 1, 1}, -1},
      {{3, 0, 0, 0}, -1}, {{-1, 9, 9, 9}, 1}, {{2, 1, 0, 65535}, 1},
  };
  for (const Case& c : cases) {
    // check starts at 99 so a call that returned S_OK without writing the answer would fail.
    LONG check = 99;
    ASSERT_EQ(s->VersionCheck(c.v[0], c.v[1], c.v[2], c.v[3], &check), S_OK);
    EXPECT_EQ(check, c.check) << c.v[0] << "." << c.v[1] << "." << c.v[2] << "." << c.v[3];
  }
  s->Release();
}

// Type 4, or the zeimu flag, gives the 税務代理 text, and type 5, or tenpu, gives the 添付書面 text. With
// both flags on type 5, zeimu wins. Types 0 and 9 give code 0 and no text. An unknown identifier
// gives NG before the type counts, even for type 0. Type 1 without zeimu goes on to the
// certificate and gives NG there.
TEST_F(ObjectTest, SignKindsAnsweredWithoutACertificate) {
  IQrvWebSign* s = NewSign();
  s->AddData(Bstr(u"doc"), Bstr(u"<a/>"));
  const VARIANT_BOOL T = VARIANT_TRUE, F = VARIANT_FALSE;
  struct Case {
    const char16_t* id;
    LONG type;
    VARIANT_BOOL zeimu, tenpu;
    LONG code;
    std::u16string text;
    LONG status;
  } cases[] = {
      {u"doc", 4, F, F, -1, u"税務代理署名は未実装です", SIGN_STATUS_NONE},
      {u"doc", 1, T, F, -1, u"税務代理署名は未実装です", SIGN_STATUS_NONE},
      {u"doc", 5, F, F, -1, u"添付書面署名は未実装です", SIGN_STATUS_NONE},
      {u"doc", 2, F, T, -1, u"添付書面署名は未実装です", SIGN_STATUS_NONE},
      {u"doc", 5, T, T, -1, u"税務代理署名は未実装です", SIGN_STATUS_NONE},
      {u"doc", 0, F, F, 0, u"", SIGN_STATUS_NONE},
      {u"doc", 9, F, F, 0, u"", SIGN_STATUS_NONE},
      {u"none", 4, F, F, -1, u"XMLの取得に失敗しました。", SIGN_STATUS_NG},
      {u"none", 0, F, F, -1, u"XMLの取得に失敗しました。", SIGN_STATUS_NG},
      {u"doc", 1, F, F, -1, u"電子証明書が選択されていません。", SIGN_STATUS_NG},
  };
  for (const Case& c : cases) {
    IQrvWebSignError* e = nullptr;
    // DoSign returns S_OK in every row, and the outcome travels only in the result object, which
    // must therefore always be set.
    ASSERT_EQ(s->DoSign(Bstr(c.id), c.type, c.zeimu, c.tenpu, &e), S_OK);
    ASSERT_NE(e, nullptr);
    Result r = Read(e);
    EXPECT_EQ(r.code, c.code) << c.type;
    EXPECT_EQ(r.text, c.text) << c.type;
    EXPECT_EQ(r.status, c.status) << c.type;
  }
  VARIANT v;
  ASSERT_EQ(s->GetData(Bstr(u"doc"), &v), S_OK);  // nothing was changed
  EXPECT_EQ(Text(v.bstrVal), u"<a/>");
  VariantClear(&v);
  s->Release();
}

// Reading 背景 gives 0xF0F0F0 before any write. Writing 0xAA123456 reads back 0x563412: the top byte
// is dropped and the low and high colour bytes swap, 0x12 with 0x56. An unknown name accepts the
// write with S_OK but reads back 0, and the footer is untouched by the write to the background.
TEST_F(ObjectTest, SystemColorSwapsRedAndBlueOnWrite) {
  IQrvWebSign* s = NewSign();
  Bstr background(u"ダイアログ背景"), footer(u"ダイアログフッター"), other(u"他");
  OLE_COLOR c = 1;
  ASSERT_EQ(s->get_SystemColor(background, &c), S_OK);
  EXPECT_EQ(c, 0xF0F0F0u);
  ASSERT_EQ(s->put_SystemColor(background, 0xAA123456u), S_OK);
  ASSERT_EQ(s->get_SystemColor(background, &c), S_OK);
  EXPECT_EQ(c, 0x563412u);
  EXPECT_EQ(s->put_SystemColor(other, 0x123456u), S_OK);
  ASSERT_EQ(s->get_SystemColor(other, &c), S_OK);
  EXPECT_EQ(c, 0u);
  ASSERT_EQ(s->get_SystemColor(footer, &c), S_OK);
  EXPECT_EQ(c, 0x82825Au);
  s->put_SystemColor(background, 0);
  s->Release();
}

TEST_F(ObjectTest, IdentifiersAndTheCertificateObject) {
  IQrvWebSign* s = NewSign();
  // The surrogate pair checks that NozeishaID, unlike error texts, is not passed through the code
  // page.
  ASSERT_EQ(s->put_NozeishaID(Bstr(u"1234 😀")), S_OK);
  BSTR b = nullptr;
  ASSERT_EQ(s->get_NozeishaID(&b), S_OK);
  EXPECT_EQ(Text(b), u"1234 😀");  // kept in UTF-16 as given
  SysFreeString(b);
  IQrvWebSignCertificate *c1 = nullptr, *c2 = nullptr;
  ASSERT_EQ(s->get_Certificate(&c1), S_OK);
  ASSERT_EQ(s->get_Certificate(&c2), S_OK);
  // Both calls return the same pointer, so the signing object keeps one certificate object. Each
  // call adds a reference, and each is released on its own.
  EXPECT_EQ(c1, c2);
  c1->Release();
  c2->Release();
  s->Release();
}

// A newly created error object reads code 0, empty text and status 0. ErrorText, unlike data
// items, loses "€" to "?".
TEST(ResultObjects, FreshValuesAndLossyText) {
  IQrvWebSignError* e = nullptr;
  ASSERT_EQ(TQrvWebSignError::Create(nullptr, IID_IQrvWebSignError, reinterpret_cast<void**>(&e)), S_OK);
  e->AddRef();
  Result fresh = Read(e);
  EXPECT_EQ(fresh.code, 0);
  EXPECT_EQ(fresh.text, u"");
  EXPECT_EQ(fresh.status, 0);
  e->put_ErrorText(Bstr(u"失敗 € x"));
  Result r = Read(e);
  EXPECT_EQ(r.text, u"失敗 ? x");  // held in the code page
}

TEST(ResultObjects, CertificateClear) {
  IQrvWebSignCertificate* c = nullptr;
  ASSERT_EQ(TQrvWebSignCertificate::Create(nullptr, IID_IQrvWebSignCertificate,
                                           reinterpret_cast<void**>(&c)),
            S_OK);
  c->put_SubjectName(Bstr(u"CN=a"));
  c->put_SerialNumber(Bstr(u"01"));
  c->put_NotBefore(45000.5);
  c->put_NotAfter(46000.25);
  DATE d = 0;
  // NotAfter is read before Clear to show the put took effect, so the later 0.0 is Clear's doing.
  c->get_NotAfter(&d);
  EXPECT_EQ(d, 46000.25);
  ASSERT_EQ(c->Clear(), S_OK);
  BSTR b = nullptr;
  c->get_SubjectName(&b);
  EXPECT_EQ(Text(b), u"");
  SysFreeString(b);
  c->get_NotBefore(&d);
  EXPECT_EQ(d, 0.0);
  c->get_NotAfter(&d);
  EXPECT_EQ(d, 0.0);
  c->Release();
}

// Without the signing layer in the library, a selection cannot open any certificate: the
// certificate object is still cleared and the failure comes back in the result object.
// With nobody to answer the selection dialog, the selection is cancelled: code 0, status CANCEL,
// and the certificate object left cleared.
TEST_F(ObjectTest, CancelledSelectionClearsTheCertificate) {
  IQrvWebSign* s = NewSign();
  IQrvWebSignCertificate* cert = nullptr;
  ASSERT_EQ(s->get_Certificate(&cert), S_OK);
  // The certificate is filled first so the checks after SetCertificate show it was cleared, not
  // merely never set.
  cert->put_SubjectName(Bstr(u"CN=old"));
  cert->put_NotAfter(1.5);
  IQrvWebSignError* e = nullptr;
  // SetCertificate itself returns S_OK; code and status are read only from the result object.
  ASSERT_EQ(s->SetCertificate(Bstr(u""), Bstr(u""), 1, &e), S_OK);
  Result r = Read(e);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.status, SIGN_STATUS_CANCEL);
  BSTR b = nullptr;
  cert->get_SubjectName(&b);
  EXPECT_EQ(Text(b), u"");
  SysFreeString(b);
  // d starts at 9 so a get that wrote nothing would not pass as 0.0.
  DATE d = 9;
  cert->get_NotAfter(&d);
  EXPECT_EQ(d, 0.0);
  cert->Release();
  s->Release();
}
