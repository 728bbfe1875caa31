// BSTR: a 32-bit byte count, then the text, then a 16-bit terminator; the pointer handed out
// points at the text, so a BSTR reads as an ordinary NUL-terminated wide string.
#include <cstdlib>
#include <cstring>
#include <string>

#include "oleauto.h"

namespace {

DWORD* Header(BSTR s) { return reinterpret_cast<DWORD*>(reinterpret_cast<char*>(s) - sizeof(DWORD)); }

BSTR AllocBytes(const void* data, UINT bytes) {
  if (bytes > 0x7FFFFFF0u) return nullptr;
  char* block = static_cast<char*>(std::malloc(sizeof(DWORD) + size_t(bytes) + sizeof(WCHAR) + 1));
  if (!block) return nullptr;
  DWORD len = bytes;
  std::memcpy(block, &len, sizeof len);
  char* text = block + sizeof(DWORD);
  if (data) std::memcpy(text, data, bytes);
  else std::memset(text, 0, bytes);
  // Terminator (two bytes; one more for an odd byte-length string).
  text[bytes] = 0;
  text[bytes + 1] = 0;
  text[bytes + 2] = 0;
  return reinterpret_cast<BSTR>(text);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, UINT(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT chars) {
  if (chars > 0x3FFFFFF0u) return nullptr;
  return AllocBytes(text, chars * UINT(sizeof(WCHAR)));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len) { return AllocBytes(bytes, len); }

void SysFreeString(BSTR text) {
  if (text) std::free(Header(text));
}

UINT SysStringLen(BSTR text) { return text ? *Header(text) / sizeof(WCHAR) : 0; }
UINT SysStringByteLen(BSTR text) { return text ? *Header(text) : 0; }

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT chars) {
  if (!target) return FALSE;
  BSTR fresh = SysAllocStringLen(text, chars);
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  return SysReAllocStringLen(target, text, text ? UINT(std::char_traits<char16_t>::length(text)) : 0);
}
