// Message boxes: the text and caption go to the user hook as UTF-8.
#include <string>

#include "userhook.h"
#include "windows.h"
#include "winmessage.h"
#include "winuser.h"
#include "winwindow.h"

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

// A box the person leaves open: a top-level dialog-class window of this thread that waits, on
// the layer's clock, for a command posted to it. Other messages of the thread are dispatched
// meanwhile, as a modal loop would.
int WaitOpenBox(const plat::Question& q, const std::string& ansiCaption) {
  HWND box = CreateWindowExA(0, WC_DIALOGA, ansiCaption.c_str(), WS_POPUP | WS_VISIBLE | WS_CAPTION,
                             0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!box) return plat::DefaultAnswer(q).result;
  struct Closer {
    HWND h;
    ~Closer() { DestroyWindow(h); }  // also when a killed thread unwinds
  } closer{box};
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.hwnd == box && msg.message == WM_COMMAND) return LOWORD(msg.wParam);
      DispatchMessageA(&msg);
    }
    if (!IsWindow(box)) return plat::DefaultAnswer(q).result;
    Sleep(10);
  }
}

int Ask(std::string text, std::string caption, UINT type, const std::string& ansiCaption) {
  plat::Question q;
  q.kind = plat::AskKind::MessageBox;
  q.owner = "MessageBox";
  q.caption = std::move(caption);
  q.text = std::move(text);
  q.style = type;
  int result = plat::AskUser(q).result;
  return result == plat::kLeaveOpen ? WaitOpenBox(q, ansiCaption) : result;
}

}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return Ask(AnsiToUtf8(text), AnsiToUtf8(caption), type, caption ? caption : "");
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::string utf8Caption = WideToUtf8(caption);
  std::string ansiCaption;
  if (caption) {
    int n = WideCharToMultiByte(CP_ACP, 0, caption, -1, nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      ansiCaption.assign(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_ACP, 0, caption, -1, ansiCaption.data(), n, nullptr, nullptr);
      ansiCaption.resize(static_cast<size_t>(n - 1));
    }
  }
  return Ask(WideToUtf8(text), utf8Caption, type, ansiCaption);
}
