/*
 * Holds the single module object that every engine object locks, turns a failure into thread error
 * information, and hands texts out as new BSTRs, converting UTF-8 texts first.
 */
#include "com_support.h"

#include <new>

namespace reportengine {

plat::ComModule& Module() {
  static plat::ComModule module;
  return module;
}

HRESULT Fail(HRESULT hr, const char* description) {
  return plat::FailWithErrorInfo(hr, u"Report engine", plat::Utf8ToUtf16(description));
}

HRESULT HandOutText(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT HandOutUtf8(const std::string& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // *out is already null here, so an out-of-memory failure in the conversion hands back no stale
  // pointer.
  try {
    return HandOutText(plat::Utf8ToUtf16(text), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace reportengine
