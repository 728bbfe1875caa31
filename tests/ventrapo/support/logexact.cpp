/*
 * Reads the log file, turns its escaped ANSI text into wide text, then converts that to UTF-8. A
 * missing file or a failed conversion gives "".
 */
#include "logexact.h"

#include <vector>

#include "memtrack.h"
#include "testsupport.h"
#include "wideesc.h"
#include "windows.h"

namespace vtptest {

std::string ReadDebugLogExact(const std::string& folder) {
  std::string raw = vstest::ReadFile(folder + "/RorAZevo.Log");
  if (raw.empty()) return "";
  std::vector<WCHAR> wide(raw.size() + 1, 0);
  char* work = nullptr;
  size_t workBytes = 0;
  int res = AnsiEscToWide(raw.c_str(), wide.data(), &work, &workBytes);
  MemFree(work, "AnsiEscToWide");
  if (res != 0) return "";
  // With length -1 the count includes the terminator, so 1 means empty text, and the resize drops
  // the terminator.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n) - 1);
  return utf8;
}

}  // namespace vtptest
