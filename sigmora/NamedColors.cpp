#include "NamedColors.h"

#include <atomic>

namespace {

// Each colour is one word, read and written whole; 0 means "not set: use the default".
std::atomic<vcl::TColor> g_footer{0};
std::atomic<vcl::TColor> g_background{0};

const char kFooterName[] = "ダイアログフッター";
const char kBackgroundName[] = "ダイアログ背景";

}  // namespace

vcl::TColor GetNamedColor(const std::string& name) {
  if (name == kFooterName) {
    vcl::TColor c = g_footer.load();
    return c != 0 ? c : 0x82825A;
  }
  if (name == kBackgroundName) {
    vcl::TColor c = g_background.load();
    return c != 0 ? c : 0xF0F0F0;
  }
  return 0;
}

void SetNamedColor(const std::string& name, vcl::TColor color) {
  if (name == kFooterName)
    g_footer.store(color);
  else if (name == kBackgroundName)
    g_background.store(color);
}
