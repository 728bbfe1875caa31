// Message boxes: the text and caption go to the user hook as UTF-8.
#include <string>

#include "userhook.h"
#include "windows.h"
#include "winuser.h"

namespace {

std::string AnsiToUtf8(LPCSTR s) {
  if (!s) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
  if (n <= 0) return s;
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), n);
  int m = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return s;
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), m, nullptr, nullptr);
  out.resize(static_cast<size_t>(m - 1));
  return out;
}

std::string WideToUtf8(LPCWSTR s) {
  if (!s) return {};
  int m = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return {};
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), m, nullptr, nullptr);
  out.resize(static_cast<size_t>(m - 1));
  return out;
}

int Ask(std::string text, std::string caption, UINT type) {
  plat::Question q;
  q.kind = plat::AskKind::MessageBox;
  q.owner = "MessageBox";
  q.caption = std::move(caption);
  q.text = std::move(text);
  q.style = type;
  return plat::AskUser(q).result;
}

}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return Ask(AnsiToUtf8(text), AnsiToUtf8(caption), type);
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  return Ask(WideToUtf8(text), WideToUtf8(caption), type);
}
