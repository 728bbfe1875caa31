// LoadLibraryA/W, FreeLibrary and GetProcAddress over dlopen: absolute paths only, and decorated
// names escaped into symbols that an ELF library can export. A narrow path is code-page text
// and a wide one UTF-16; both name the library in the file system in UTF-8.
#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform.h"
#include "windows.h"

namespace {

// True only for a non-empty name of ASCII letters, digits and '_' that does not start with a
// digit; such a name is looked up unchanged.
bool IsIdentifier(const char* name) {
  if (name[0] == 0 || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char* p = name; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Keeps ASCII letters and digits and writes every other byte, '_' included, as '_' plus two
// uppercase hex digits, so "a_b" becomes "a_5Fb" and an escaped name never collides with a plain
// identifier.
std::string Escaped(const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

namespace {

// A trailing ".dll" in any case becomes ".so", as "/opt/Foo.DLL" to "/opt/Foo.so"; RTLD_NOW makes
// unresolved symbols fail here rather than at first call.
HMODULE LoadByFsName(std::string file) {
  if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0)
    file.replace(file.size() - 4, 4, ".so");
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return lib;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR path) {
  // Only absolute paths are accepted, so no search path is consulted.
  if (path == nullptr || path[0] != '/') {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Null when the code-page text has no file-system form.
  std::optional<std::string> file = plat::AnsiToFsName(path);
  if (!file) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  return LoadByFsName(std::move(*file));
}

HMODULE LoadLibraryW(LPCWSTR path) {
  if (path == nullptr || path[0] != u'/') {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The first call measures the UTF-8 size including the terminator; the buffer is at least one
  // byte so data() is writable.
  int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  std::string file(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, file.data(), n, nullptr, nullptr);
  // Trims the string to the text before its terminator.
  file.resize(std::strlen(file.c_str()));
  return LoadByFsName(std::move(file));
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr || dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // A "name" below 0x10000 is an ordinal on Windows.
  if (module == nullptr || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    // Ordinals cannot be looked up in an ELF library, so they report not found.
    SetLastError(module == nullptr ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::string symbol = IsIdentifier(name) ? std::string(name) : Escaped(name);
  void* sym = dlsym(module, symbol.c_str());
  if (sym == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}
