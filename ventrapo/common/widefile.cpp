// File functions on UTF-16 paths. The file layer takes 8-bit names in the ANSI code page, so a
// wide path goes through it the way the ANSI functions of Windows take theirs.
#include "widefile.h"

#include <stdlib.h>
#include <string.h>

namespace {

size_t WideLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// The path in the ANSI code page, in a heap block the caller frees; null when it cannot be had,
// also when a character has no place in the code page: with "?" for it the path would name
// another file.
char* ToAnsi(const WCHAR* path) {
  BOOL lossy = FALSE;
  const int need = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, nullptr, 0, nullptr, &lossy);
  if (need <= 0 || lossy) return nullptr;
  char* out = (char*)malloc((size_t)need);
  if (out == nullptr) return nullptr;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, out, need, nullptr, nullptr) <= 0) {
    free(out);
    return nullptr;
  }
  return out;
}

}  // namespace

int AddLongPathPrefixW(WCHAR* path, WCHAR* scratch) {
  static const WCHAR prefix[] = u"\\\\?\\";
  const size_t len = WideLen(path);
  memcpy(scratch, prefix, 4 * sizeof(WCHAR));
  memcpy(scratch + 4, path, (len + 1) * sizeof(WCHAR));
  memcpy(path, scratch, (len + 5) * sizeof(WCHAR));
  return 0;
}

int GetFileLengthW(const WCHAR* path, int64_t* size) {
  *size = 0;
  char* name = ToAnsi(path);
  if (name == nullptr) return 1;
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  free(name);
  if (h == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER li;
  if (GetFileSizeEx(h, &li)) *size = li.QuadPart;
  CloseHandle(h);
  return 0;
}

int FileExistsW(const WCHAR* pattern) {
  char* name = ToAnsi(pattern);
  if (name == nullptr) return 0;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(name, &data);
  free(name);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  return 1;
}
