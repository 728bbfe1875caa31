// The signing object driven late-bound, as a page's script drives it.
#include "objects_fixture.h"

using namespace sigtest;

namespace {

// On an unknown name the EXPECT records the name and DISPID_UNKNOWN is returned to the caller.
DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << plat::Utf16ToUtf8(name);
  return id;
}

// Calls `name` with `args` in natural order.
HRESULT Call(IDispatch* d, const char16_t* name, WORD flags, std::vector<VARIANT> args,
             VARIANT* result, EXCEPINFO* excep = nullptr) {
  // IDispatch takes rgvarg last argument first, so the natural-order list is reversed. A property
  // put also needs the one named argument DISPID_PROPERTYPUT, which marks rgvarg[0], the last
  // given argument, as the value assigned.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                    UINT(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
  // The result is initialised so the caller can VariantClear it whether or not Invoke wrote to it.
  if (result) VariantInit(result);
  HRESULT hr = d->Invoke(IdOf(d, name), IID_NULL, 0, flags, &params, result, excep, nullptr);
  // Only the originals are cleared, because the reversed copies are shallow copies sharing the
  // same BSTRs. Clearing both would free each string twice.
  for (VARIANT& v : args) VariantClear(&v);
  return hr;
}

VARIANT Str(const std::u16string& s) {
  VARIANT v;
  v.vt = VT_BSTR;
  // A length-counted allocation keeps embedded NULs in the string.
  v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
  return v;
}

VARIANT Int(LONG n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

VARIANT Bool(bool b) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

}  // namespace

TEST_F(ObjectTest, DrivenByNameThroughIDispatch) {
  IDispatch* d = nullptr;
  ASSERT_EQ(TQrvWebSign::Create(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
  VARIANT r;
  // "adddata" here and "ITEM" below show that both member names and item identifiers are matched
  // without regard to case.
  ASSERT_EQ(Call(d, u"adddata", DISPATCH_METHOD, {Str(u"Item"), Str(u"<a>値</a>")}, &r), S_OK);
  ASSERT_EQ(Call(d, u"GetData", DISPATCH_METHOD, {Str(u"ITEM")}, &r), S_OK);
  EXPECT_EQ(Text(r.bstrVal), u"<a>値</a>");
  VariantClear(&r);

  EXCEPINFO ex{};
  // A failing method surfaces as DISP_E_EXCEPTION, with EXCEPINFO carrying the error description
  // and the ProgID as source. The caller frees all three strings.
  EXPECT_EQ(Call(d, u"GetData", DISPATCH_METHOD, {Str(u"none")}, &r, &ex), DISP_E_EXCEPTION);
  EXPECT_EQ(Text(ex.bstrDescription), u"署名データの取得に失敗しました。");
  EXPECT_EQ(Text(ex.bstrSource), u"Sigmora.QrvWebSign");
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrHelpFile);

  // DoSign hands back a result object whose properties the page reads by name; its flags are
  // taken as Booleans whatever the script passed.
  ASSERT_EQ(Call(d, u"DoSign", DISPATCH_METHOD, {Str(u"item"), Int(1), Str(u"True"), Bool(false)}, &r),
            S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  IDispatch* result = r.pdispVal;
  VARIANT v;
  ASSERT_EQ(Call(result, u"ErrorText", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(Text(v.bstrVal), u"税務代理署名は未実装です");
  VariantClear(&v);
  ASSERT_EQ(Call(result, u"ErrorCode", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.lVal, -1);
  VariantClear(&r);

  // Putting 0x0000FF reads back 0xFF0000, the same red-blue swap as through the typed interface.
  // VariantChangeType is used because the variant's type is not checked.
  ASSERT_EQ(Call(d, u"SystemColor", DISPATCH_PROPERTYPUT, {Str(u"ダイアログフッター"), Int(0x0000FF)},
                 nullptr),
            S_OK);
  ASSERT_EQ(Call(d, u"SystemColor", DISPATCH_PROPERTYGET, {Str(u"ダイアログフッター")}, &v), S_OK);
  VARIANT as_int;
  VariantInit(&as_int);
  ASSERT_EQ(VariantChangeType(&as_int, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(as_int.lVal, 0xFF0000);
  Call(d, u"SystemColor", DISPATCH_PROPERTYPUT, {Str(u"ダイアログフッター"), Int(0)}, nullptr);

  ASSERT_EQ(Call(d, u"VersionCheck", DISPATCH_METHOD, {Int(2), Int(1), Int(1), Int(0)}, &v), S_OK);
  EXPECT_EQ(v.lVal, 0);

  // The certificate is reached as a property returning IDispatch; a fresh one gives NotBefore as
  // VT_DATE 0.0.
  ASSERT_EQ(Call(d, u"Certificate", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  ASSERT_EQ(r.vt, VT_DISPATCH);
  ASSERT_EQ(Call(r.pdispVal, u"NotBefore", DISPATCH_PROPERTYGET, {}, &v), S_OK);
  EXPECT_EQ(v.vt, VT_DATE);
  EXPECT_EQ(v.date, 0.0);
  VariantClear(&r);
  d->Release();
}
