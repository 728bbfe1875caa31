// The code-page calls: the ANSI code page is 932 whatever the locale, and the two converters
// with Windows' rules for lengths and buffers (a source length of -1 takes the text with its
// terminator; a destination size of 0 asks for the size needed; a buffer too small fails the
// call with ERROR_INSUFFICIENT_BUFFER).
#include <cstring>

#include "codepages.h"


namespace {

enum class Page { k932, kUtf8, kUnknown };

Page Resolve(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case 932:
      return Page::k932;
    case CP_UTF8:
      return Page::kUtf8;
    default:
      return Page::kUnknown;
  }
}

template <class T>
int Finish(plat::ConvResult result, const plat::Output<T>& out) {
  switch (result) {
    case plat::ConvResult::kOverflow:
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    case plat::ConvResult::kInvalid:
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    case plat::ConvResult::kDone:
      break;
  }
  if (out.used() > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<int>(out.used());
}

}  // namespace

UINT GetACP(void) { return 932; }
UINT GetOEMCP(void) { return 932; }

BOOL IsDBCSLeadByte(BYTE b) { return plat::IsCp932LeadByte(b) ? TRUE : FALSE; }

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE b) {
  switch (Resolve(code_page)) {
    case Page::k932:
      return IsDBCSLeadByte(b);
    case Page::kUtf8:
      return FALSE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst,
                        int dst_len) {
  Page page = Resolve(code_page);
  if (page == Page::kUnknown || !src || src_len == 0 || src_len < -1 || dst_len < 0 ||
      (dst_len > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t len = src_len == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_len);
  const bool strict = flags & MB_ERR_INVALID_CHARS;
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  plat::Output<WCHAR> out(dst, static_cast<size_t>(dst_len));
  plat::ConvResult r = page == Page::k932 ? plat::Cp932ToWide(bytes, len, strict, out)
                                          : plat::Utf8ToWide(bytes, len, strict, out);
  return Finish(r, out);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst,
                        int dst_len, LPCSTR default_char, LPBOOL used_default) {
  Page page = Resolve(code_page);
  if (page == Page::kUnknown || !src || src_len == 0 || src_len < -1 || dst_len < 0 ||
      (dst_len > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // UTF-8 has no default character: Windows refuses both arguments for it.
  if (page == Page::kUtf8 && (default_char || used_default)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t len = 0;
  if (src_len == -1) {
    while (src[len]) ++len;
    ++len;
  } else {
    len = static_cast<size_t>(src_len);
  }
  plat::Output<char> out(dst, static_cast<size_t>(dst_len));
  plat::ConvResult r;
  if (page == Page::k932) {
    // The caller's default character is one character of the page: one byte, or two when it
    // starts with a lead byte.
    char def[2] = {'?', 0};
    size_t def_len = 1;
    if (default_char && *default_char) {
      def[0] = default_char[0];
      if (plat::IsCp932LeadByte(static_cast<unsigned char>(def[0])) && default_char[1]) {
        def[1] = default_char[1];
        def_len = 2;
      }
    }
    bool used = false;
    r = plat::WideToCp932(src, len, def, def_len, &used, out);
    if (used_default) *used_default = used ? TRUE : FALSE;
  } else {
    r = plat::WideToUtf8(src, len, out);
  }
  return Finish(r, out);
}
