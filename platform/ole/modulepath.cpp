/*
 * Finds the file of the loaded module that holds an address, and converts text between UTF-8,
 * UTF-16 and BSTR through the registry text helpers.
 */
#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "../registry/regtext.h"
#include "comobj.h"

namespace plat {

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  // An empty string means no loaded module holds the address; the loader's path is returned as is
  // when realpath fails.
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::u16string Utf8ToUtf16(const std::string& text) { return reg::Utf8ToUtf16(text); }
std::string Utf16ToUtf8(const std::u16string& text) { return reg::Utf16ToUtf8(text.data(), text.size()); }
std::string BstrToUtf8(BSTR text) { return text ? reg::Utf16ToUtf8(text, SysStringLen(text)) : std::string(); }
BSTR Utf8ToBstr(const std::string& text) {
  std::u16string w = reg::Utf8ToUtf16(text);
  return SysAllocStringLen(w.data(), UINT(w.size()));
}

}  // namespace plat
