// ANSI code page <-> UTF-8 for the texts the form kit puts to the user.
#include "forms.h"
#include "winbase.h"

namespace vcl {
namespace {

std::string Convert(UINT from, UINT to, const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(from, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(from, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  int m = WideCharToMultiByte(to, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(m > 0 ? m : 0), '\0');
  if (m > 0) WideCharToMultiByte(to, 0, w.data(), n, out.data(), m, nullptr, nullptr);
  // The intermediate may hold a password: wipe it like the caller wipes its copies.
  for (auto& ch : w) reinterpret_cast<volatile char16_t&>(ch) = 0;
  return out;
}

}  // namespace

std::string AnsiToUtf8(const std::string& ansi) { return Convert(CP_ACP, CP_UTF8, ansi); }
std::string Utf8ToAnsi(const std::string& utf8) { return Convert(CP_UTF8, CP_ACP, utf8); }

}  // namespace vcl
