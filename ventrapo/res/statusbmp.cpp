// The status panel's pictures and its busy clip, drawn as shapes on a background: only their
// sizes, colours and labels matter to the panel.
#include <mutex>

#include "statusres.h"

namespace {

const COLORREF kTeal = RGB(0, 128, 128);
const COLORREF kBody = RGB(240, 240, 240);
const COLORREF kFooter = RGB(90, 130, 130);
const COLORREF kWhite = RGB(255, 255, 255);

using Shape = plat::BitmapShape;

plat::BitmapData Background() {
  plat::BitmapData b{600, 320, kBody, {}, "panel background"};
  b.shapes.push_back({Shape::Fill, 0, 0, 600, 30, kTeal, "", 0});
  // The close mark lies just under the close button's circle (item 207 at 571,3; its images
  // draw the circle 2 pixels in), so the button's clear corners show the band around it.
  b.shapes.push_back({Shape::Ellipse, 573, 5, 22, 22, RGB(220, 240, 240), "", 0});
  b.shapes.push_back({Shape::Fill, 0, 272, 600, 48, kFooter, "", 0});
  return b;
}

// Four images side by side: normal, pushed, hover, disabled. Around the face the images are
// clear, so a button shows the panel behind it: the title band behind the round close button,
// the footer behind the others.
plat::BitmapData ImageStrip(int cell, int height, const char* label, bool round, const char* role) {
  static const COLORREF face[4] = {kTeal, RGB(0, 90, 90), RGB(0, 165, 165), RGB(170, 170, 170)};
  static const COLORREF ink[4] = {kWhite, RGB(210, 230, 230), kWhite, RGB(230, 230, 230)};
  plat::BitmapData b{cell * 4, height, CLR_NONE, {}, role};
  for (int i = 0; i < 4; ++i) {
    const int x = i * cell;
    if (round) {
      // A ring in the label's colour sets the face off from the band of the same teal.
      b.shapes.push_back({Shape::Ellipse, x + 2, 2, cell - 4, height - 4, ink[i], "", 0});
      b.shapes.push_back({Shape::Ellipse, x + 3, 3, cell - 6, height - 6, face[i], "", 0});
    } else {
      b.shapes.push_back({Shape::Fill, x + 2, 2, cell - 4, height - 4, face[i], "", 0});
    }
    b.shapes.push_back({Shape::Text, x, 0, cell, height, ink[i], label, height / 2});
  }
  return b;
}

}  // namespace

HINSTANCE StatusResourceInstance() {
  return plat::ModuleOfAddress(reinterpret_cast<const void*>(&StatusResourceInstance));
}

HINSTANCE RegisterStatusResources() {
  static std::once_flag once;
  HINSTANCE module = StatusResourceInstance();
  std::call_once(once, [module] {
    plat::RegisterDialog(module, IDD_STATUSPANEL, StatusDialogTemplate());
    plat::RegisterBitmap(module, IDB_BACKGROUND, Background());
    plat::BitmapData band{600, 29, RGB(222, 236, 236), {}, "light band"};
    band.shapes.push_back({Shape::Fill, 0, 0, 6, 29, kTeal, "", 0});
    plat::RegisterBitmap(module, IDB_BAND, band);
    plat::RegisterBitmap(module, IDB_BARFILL, plat::BitmapData{63, 19, RGB(0, 150, 150), {}, "bar fill"});
    plat::BitmapData track{403, 23, RGB(50, 50, 50), {}, "bar track"};
    track.shapes.push_back({Shape::Frame, 0, 0, 403, 23, RGB(20, 20, 20), "", 0});
    plat::RegisterBitmap(module, IDB_BARTRACK, track);
    plat::RegisterBitmap(module, IDB_CLOSEBUTTON, ImageStrip(26, 26, "×", true, "close button"));
    static const char* const labels[7] = {"収集中止", "受信中止", "印刷中止", "はい",
                                          "いいえ", "詳細", "閉じる"};
    for (int i = 0; i < 7; ++i) {
      plat::RegisterBitmap(module, IDB_BUTTON_FIRST + i, ImageStrip(112, 35, labels[i], false, "button"));
    }
    plat::RegisterAnimation(module, IDR_BUSYCLIP, plat::AnimationData{33, 272, 60, 10, kBody, kTeal});
  });
  return module;
}
