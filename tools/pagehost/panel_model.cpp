#include "panel_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "windows.h"

namespace pagehost {

namespace {

// The control keeps its texts in the Japanese ANSI code page whatever the layer's own is.
const UINT kAnsiCodePage = 932;

HWND FindDialog(const plat::WindowInfo& w) {
  if (w.className == WC_DIALOGA) return w.hwnd;
  for (const plat::WindowInfo& c : w.children) {
    if (HWND h = FindDialog(c)) return h;
  }
  return nullptr;
}

BOOL CollectTopLevel(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

}  // namespace

HWND FindPanel() {
  std::vector<HWND> top;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&top));
  for (HWND h : top) {
    plat::WindowInfo tree;
    if (!plat::GetWindowTree(h, &tree)) continue;  // gone since the enumeration
    if (HWND panel = FindDialog(tree)) return panel;
  }
  return nullptr;
}

std::string PanelScreen(const plat::WindowInfo& panel) {
  std::vector<int> shown;  // in id order: the layout also restacks items within a screen
  for (const plat::WindowInfo& c : panel.children) {
    if (c.visible && !PanelButtonById(c.id)) shown.push_back(c.id);
  }
  std::sort(shown.begin(), shown.end());
  std::string key = panel.visible ? "shown:" : "hidden:";
  for (int id : shown) key += " " + std::to_string(id);
  return key;
}

int PanelScreenMode(const plat::WindowInfo& panel) {
  // The items a layout shows or hides besides the three buttons, and what each mode shows of
  // them under which title. Modes 3 and 7, and 4 and 8, differ by their title alone; 2 and 4
  // by their title and buttons, and the buttons change within a screen: so title and items.
  static const int kSwitched[] = {204, 205, 206, 210, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221};
  static const struct {
    int mode;
    const char* title;
    std::vector<int> shown;  // in id order
  } kLayouts[] = {
      {1, "プリンター情報収集", {204, 205, 206, 212, 213}},
      {2, "プリンター情報収集", {221}},
      {3, "一括印刷リスト受信", {204, 205, 206, 220}},
      {4, "一括印刷リスト受信", {221}},
      {5, "一括印刷", {204, 205, 206, 212, 213, 215, 216, 217, 218, 219}},
      {6, "一括印刷詳細", {210, 214}},
      {7, "PDFファイル受信", {204, 205, 206, 220}},
      {8, "PDFファイル受信", {221}},
  };
  std::string title;
  std::vector<int> shown;
  for (const plat::WindowInfo& c : panel.children) {
    if (c.id == 202) title = Utf8FromAnsi(c.text);
    if (c.visible && std::find(std::begin(kSwitched), std::end(kSwitched), c.id) != std::end(kSwitched)) {
      shown.push_back(c.id);
    }
  }
  std::sort(shown.begin(), shown.end());
  for (const auto& layout : kLayouts) {
    if (title == layout.title && shown == layout.shown) return layout.mode;
  }
  return 0;
}

const std::vector<PanelButton>& PanelButtons() {
  static const std::vector<PanelButton> buttons = {
      {1, "button1", 201}, {2, "button2", 222}, {3, "button3", 223}, {4, "close", 207}};
  return buttons;
}

const PanelButton* FindPanelButton(const std::string& word) {
  char* end = nullptr;
  long n = word.empty() ? -1 : std::strtol(word.c_str(), &end, 10);
  bool number = !word.empty() && *end == '\0';
  for (const PanelButton& b : PanelButtons()) {
    if (strcasecmp(word.c_str(), b.name) == 0) return &b;
    if (number && (n == b.number || n == b.id)) return &b;
  }
  return nullptr;
}

const PanelButton* PanelButtonById(int id) {
  for (const PanelButton& b : PanelButtons()) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

std::string Utf8FromAnsi(const std::string& ansi) {
  if (ansi.empty()) return "";
  const int len = static_cast<int>(ansi.size());
  int n = MultiByteToWideChar(kAnsiCodePage, 0, ansi.data(), len, nullptr, 0);
  if (n <= 0) return std::string(ansi.size(), '?');
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(kAnsiCodePage, 0, ansi.data(), len, wide.data(), n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return std::string(ansi.size(), '?');
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

std::string ButtonLabel(const plat::WindowInfo& button) {
  if (!button.hasImageList || button.imageCx <= 0) return Utf8FromAnsi(button.text);
  int index = button.enabled ? button.images[0] : button.images[3];
  if (index < 0) index = button.images[0];
  const int left = index * button.imageCx;
  for (const plat::BitmapShape& s : button.imageStrip.shapes) {
    if (s.kind == plat::BitmapShape::Text && s.x >= left && s.x < left + button.imageCx) {
      return Utf8FromAnsi(s.text);
    }
  }
  return "";
}

}  // namespace pagehost
