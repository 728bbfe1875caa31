// OutputDebugStringW: the debugger's output is standard error.
#include <cstdio>
#include <string>

#include "windows.h"

void OutputDebugStringW(LPCWSTR text) {
  if (!text || !*text) return;
  int len = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (len <= 1) return;
  std::string utf8(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), len, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(len) - 1);
  // One write, so that lines of threads writing at once do not mix.
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}
