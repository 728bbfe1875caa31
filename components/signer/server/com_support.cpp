/*
 * Gives the COM objects what they share: one module object for the lock count, error reporting
 * that records error information and passes the HRESULT back, and conversion between VT_UI1 safe
 * arrays and byte vectors or BSTRs and UTF-8.
 */
#include "com_support.h"

#include <cstring>

namespace signer_com {

plat::ComModule& Module() {
  // Built on first call and shared by every caller for the life of the process.
  static plat::ComModule module;
  return module;
}

HRESULT Fail(HRESULT hr, const std::string& description) {
  return plat::FailWithErrorInfo(hr, u"Signer", plat::Utf8ToUtf16(description));
}

bool BytesFromVariant(const VARIANT& v, std::vector<unsigned char>& out) {
  out.clear();
  SAFEARRAY* sa = nullptr;
  // A variant that matches none of these forms leaves sa null and is refused below.
  if (v.vt == (VT_ARRAY | VT_UI1))
    sa = v.parray;
  else if (v.vt == (VT_BYREF | VT_ARRAY | VT_UI1) && v.pparray)
    sa = *v.pparray;
  else if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal)
    return BytesFromVariant(*v.pvarVal, out);
  if (!sa || SafeArrayGetDim(sa) != 1) return false;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(sa, 1, &lower)) || FAILED(SafeArrayGetUBound(sa, 1, &upper)))
    return false;
  // An empty array, such as bounds 0..-1, succeeds with out empty and never locks the data.
  if (upper < lower) return true;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(sa, &data))) return false;
  // Counted in 64 bits: bounds -5..4 give 10 bytes.
  size_t count = static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1);
  out.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + count);
  SafeArrayUnaccessData(sa);
  return true;
}

bool VariantFromBytes(std::span<const unsigned char> bytes, VARIANT* out) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!sa) return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(sa, &data))) {
    SafeArrayDestroy(sa);
    return false;
  }
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(sa);
  out->vt = VT_ARRAY | VT_UI1;
  // The variant is written without being cleared first; SignData clears it before calling.
  out->parray = sa;
  return true;
}

// A null BSTR gives an empty string.
std::string Utf8(BSTR text) { return text ? plat::BstrToUtf8(text) : std::string(); }

}  // namespace signer_com
