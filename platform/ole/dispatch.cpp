// IDispatch over a static member table.
#include <vector>

#include "dispimpl.h"

namespace plat {

namespace {

// Folds only ASCII A-Z, and each narrow byte is widened as unsigned. The names match only if both
// end at the same place.
bool NameEquals(const char* a, const OLECHAR* w) {
  for (;; ++a, ++w) {
    char16_t x = char16_t(static_cast<unsigned char>(*a));
    char16_t y = *w;
    if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

// EXCEPINFO is zeroed and scode set first. The text fields are filled only if the thread has error
// info set.
void FillException(EXCEPINFO* excep, HRESULT hr) {
  *excep = EXCEPINFO{};
  excep->scode = hr;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    info->GetSource(&excep->bstrSource);
    info->GetDescription(&excep->bstrDescription);
    info->GetHelpFile(&excep->bstrHelpFile);
    info->GetHelpContext(&excep->dwHelpContext);
    info->Release();
  }
}

}  // namespace

// Both id and kind must match; the first matching entry wins.
const DispMember* DispFind(const DispTable& table, DISPID id, DispKind kind) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.members[i].id == id && table.members[i].kind == kind) return &table.members[i];
  return nullptr;
}

HRESULT DispGetIDsOfNames(const DispTable& table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // Every id is set to DISPID_UNKNOWN first, so no entry is left unset on any return. Only
  // names[0] is looked up.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (size_t i = 0; i < table.count; ++i) {
    if (NameEquals(table.members[i].name, names[0])) {
      ids[0] = table.members[i].id;
      // Named arguments are not offered: a second name is unknown.
      return count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT DispInvoke(const DispTable& table, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
  // A null params is treated as a call with no arguments.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  if (params->cArgs && !params->rgvarg) return E_INVALIDARG;

  const DispMember* m = nullptr;
  bool any = false;
  for (size_t i = 0; i < table.count; ++i) any |= table.members[i].id == id;
  if (!any) return DISP_E_MEMBERNOTFOUND;
  // A put tries PropPut, then PropPutRef, and requires the single named argument
  // DISPID_PROPERTYPUT.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    m = DispFind(table, id, DispKind::PropPut);
    if (!m) m = DispFind(table, id, DispKind::PropPutRef);
    if (m && (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
              params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
      return DISP_E_PARAMNOTOPTIONAL;
  } else {
    // A method call tries Method before PropGet, and a property get tries PropGet before Method.
    // So flags METHOD|PROPERTYGET get the Method entry first.
    if (flags & DISPATCH_METHOD) m = DispFind(table, id, DispKind::Method);
    if (!m && (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) m = DispFind(table, id, DispKind::PropGet);
    if (!m && (flags & DISPATCH_PROPERTYGET)) m = DispFind(table, id, DispKind::Method);
    if (m && params->cNamedArgs) return DISP_E_NONAMEDARGS;
  }
  if (!m) return DISP_E_MEMBERNOTFOUND;
  // The count must match exactly; there are no optional arguments.
  if (params->cArgs != m->argc) return DISP_E_BADPARAMCOUNT;

  std::vector<VARIANT> args(m->argc);
  for (auto& a : args) VariantInit(&a);
  auto clear = [&] {
    for (auto& a : args) VariantClear(&a);
  };
  for (UINT i = 0; i < m->argc; ++i) {
    // Example: with argc 3, args[0] comes from rgvarg[2].
    UINT pos = m->argc - 1 - i;  // rgvarg holds the arguments last first
    const VARIANT& given = params->rgvarg[pos];
    // VT_VARIANT arguments are copied with references resolved; all others are converted to the
    // declared type. On failure arg_err gives the rgvarg index.
    HRESULT hr = m->args[i] == VT_VARIANT ? VariantCopyInd(&args[i], &given)
                                          : VariantChangeType(&args[i], &given, 0, m->args[i]);
    if (FAILED(hr)) {
      clear();
      if (arg_err) *arg_err = pos;
      // Out-of-memory and overflow pass through; every other conversion failure reads as a type
      // mismatch.
      return hr == E_OUTOFMEMORY ? hr : (hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH);
    }
  }
  VARIANT out;
  VariantInit(&out);
  // The call gets an output slot only when the caller wants a result.
  HRESULT hr = m->call(self, args.data(), result ? &out : nullptr);
  clear();
  // A failed call becomes DISP_E_EXCEPTION only when the caller gave an EXCEPINFO; otherwise its
  // own HRESULT is returned.
  if (FAILED(hr)) {
    VariantClear(&out);
    if (excep) {
      FillException(excep, hr);
      return DISP_E_EXCEPTION;
    }
    return hr;
  }
  if (result) {
    VariantInit(result);
    // The result is converted to the declared type only when the call set some other type.
    // VT_EMPTY and VT_VARIANT results are left as they are.
    if (m->result && m->result != VT_VARIANT && out.vt != m->result && out.vt != VT_EMPTY) {
      HRESULT conv = VariantChangeType(&out, &out, 0, m->result);
      if (FAILED(conv)) {
        VariantClear(&out);
        return conv;
      }
    }
    *result = out;
  }
  // A success code other than S_OK from the call passes through unchanged.
  return hr;
}

}  // namespace plat
