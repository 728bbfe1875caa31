#include "com_support.h"

#include <new>

namespace reportengine {

plat::ComModule& Module() {
  static plat::ComModule module;
  return module;
}

HRESULT Fail(HRESULT hr, const char* description) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
    std::u16string source = u"Report engine";
    std::u16string text = plat::Utf8ToUtf16(description);
    create->SetSource(source.data());
    create->SetDescription(text.data());
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return hr;
}

HRESULT HandOutText(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT HandOutUtf8(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    return HandOutText(plat::Utf8ToUtf16(text), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace reportengine
