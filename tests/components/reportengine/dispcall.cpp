/*
 * Var's factories build VT_I4, VT_INT, VT_I2 and BSTR variants, and Disp::Invoke takes them over:
 * it reverses them into DISPPARAMS, marks property puts, keeps the exception description and
 * clears the arguments. Long, Text and Object read the result into a self-clearing Var. They turn
 * a failing HRESULT or an unexpected type into a test failure, and then give 0, an empty string or
 * an empty Disp.
 */
#include "dispcall.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "comobj.h"

namespace vstest {

VARIANT Var::Long(LONG x) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = x;
  return v;
}

VARIANT Var::Int(int x) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_INT;
  v.lVal = x;
  return v;
}

VARIANT Var::Short(short x) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = x;
  return v;
}

// The BSTR belongs to the variant; Invoke clears its arguments after the call, so a caller that
// passes the variant there frees nothing itself.
VARIANT Var::Text(const std::string& utf8) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = plat::Utf8ToBstr(utf8);
  return v;
}

HRESULT Disp::Invoke(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  std::reverse(args.begin(), args.end());  // rgvarg holds the last argument first
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  // Automation requires a property put to mark its value with the named argument
  // DISPID_PROPERTYPUT.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO excep{};
  UINT arg_err = 0;
  HRESULT hr = d_->Invoke(id, IID_NULL, 0, flags, &params, result, &excep, &arg_err);
  // When there is no description, excep_text is emptied too, so it never shows an earlier call's
  // text.
  excep_text = excep.bstrDescription ? plat::BstrToUtf8(excep.bstrDescription) : "";
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  for (auto& a : args) VariantClear(&a);
  return hr;
}

HRESULT Disp::Put(DISPID id, VARIANT value) {
  return Invoke(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

LONG Disp::Long(DISPID id, std::vector<VARIANT> args, WORD flags) {
  Var r;
  HRESULT hr = Invoke(id, flags, std::move(args), &r.v);
  EXPECT_EQ(hr, S_OK) << "dispatch id " << id << ": " << excep_text;
  if (FAILED(hr)) return 0;
  if (r.v.vt == VT_I2) return r.v.iVal;
  EXPECT_EQ(r.v.vt, VT_I4) << "dispatch id " << id;
  return r.v.vt == VT_I4 ? r.v.lVal : 0;
}

std::string Disp::Text(DISPID id) {
  Var r;
  HRESULT hr = Invoke(id, DISPATCH_PROPERTYGET, {}, &r.v);
  EXPECT_EQ(hr, S_OK) << "dispatch id " << id << ": " << excep_text;
  EXPECT_EQ(r.v.vt, VT_BSTR) << "dispatch id " << id;
  return SUCCEEDED(hr) && r.v.vt == VT_BSTR ? plat::BstrToUtf8(r.v.bstrVal) : "";
}

// The AddRef gives the returned Disp a reference of its own, because clearing r on return releases
// the one the variant held.
Disp Disp::Object(DISPID id, std::vector<VARIANT> args) {
  Var r;
  HRESULT hr = Invoke(id, DISPATCH_PROPERTYGET, std::move(args), &r.v);
  EXPECT_EQ(hr, S_OK) << "dispatch id " << id << ": " << excep_text;
  if (FAILED(hr) || r.v.vt != VT_DISPATCH || !r.v.pdispVal) {
    ADD_FAILURE() << "dispatch id " << id << " gave no object";
    return Disp();
  }
  IDispatch* d = r.v.pdispVal;
  d->AddRef();
  return Disp(d);
}

}  // namespace vstest
