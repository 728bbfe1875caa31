/*
 * Serves the PARAM pairs gathered with Add to a control through IPropertyBag. Read takes the first
 * pair whose name matches without regard to case and turns its value into a BSTR. That string is
 * handed over as it is, or converted to the type already held by the caller's VARIANT. Write is
 * refused, and QueryInterface answers only for IUnknown and IPropertyBag.
 */
#include "propbag.h"

#include <cctype>

namespace pagehost {

namespace {
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

HRESULT ParamBag::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyBag)) {
    *object = static_cast<IPropertyBag*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ParamBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  std::string wanted = plat::Utf16ToUtf8(name);
  for (const auto& [n, v] : params_) {  // PARAM names match without regard to case
    if (!SameName(n, wanted)) continue;
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = plat::Utf8ToBstr(v);
    if (!text.bstrVal) return E_OUTOFMEMORY;
    // An empty or string VARIANT is cleared and takes the BSTR itself; any other type gets the
    // text converted, and the temporary string is then freed.
    if (value->vt == VT_EMPTY || value->vt == VT_BSTR) {
      VariantClear(value);
      *value = text;
      return S_OK;
    }
    HRESULT hr = VariantChangeType(value, &text, 0, value->vt);
    VariantClear(&text);
    return hr;
  }
  return E_INVALIDARG;
}

HRESULT ParamBag::Write(LPCOLESTR, VARIANT*) { return E_NOTIMPL; }

}  // namespace pagehost
