// The style colours and their nine schemes.
//
// A scheme is a palette of a few colours spread over the 159 variables by one layout: each
// variable takes a palette role (upper case) or a colour that is the same in every scheme
// (lower case). The palette's light, mid, accent, frame and title colours are chosen per
// scheme; its dark, deep and hot shades are mixed from them.
#include "StyleColors.h"

#include <array>

int g_StyleSelector;
int g_StyleSchemeNo;
COLORREF g_StyleSingleColor1;
COLORREF g_StyleSingleColor2;
int g_StyleFlag1;
int g_StyleFlag2;
COLORREF g_StyleColors[STYLE_COLOR_COUNT];

namespace {

struct Palette {
  COLORREF light, mid, accent, frame, title;
};

// Scheme 8 has no frame and title: it leaves the last two variables as they are.
constexpr Palette kPalettes[STYLE_SCHEME_COUNT] = {
    {RGB(223, 229, 242), RGB(169, 190, 222), RGB(0, 128, 255), RGB(200, 200, 200), RGB(16, 44, 107)},
    {RGB(223, 229, 242), RGB(169, 190, 222), RGB(83, 137, 204), RGB(200, 200, 200), RGB(20, 50, 110)},
    {RGB(230, 238, 230), RGB(172, 204, 183), RGB(110, 120, 50), RGB(200, 200, 200), RGB(0, 80, 50)},
    {RGB(225, 220, 238), RGB(176, 162, 210), RGB(124, 110, 125), RGB(200, 200, 200), RGB(95, 45, 120)},
    {RGB(223, 229, 242), RGB(169, 190, 222), RGB(83, 137, 204), RGB(170, 170, 170), RGB(23, 48, 110)},
    {RGB(255, 240, 227), RGB(255, 197, 194), RGB(130, 130, 130), RGB(170, 170, 170), RGB(255, 102, 102)},
    {RGB(250, 235, 204), RGB(255, 202, 140), RGB(130, 130, 130), RGB(170, 170, 170), RGB(240, 102, 0)},
    {RGB(227, 242, 197), RGB(205, 227, 174), RGB(80, 120, 5), RGB(170, 170, 170), RGB(20, 122, 20)},
    {RGB(222, 222, 212), RGB(185, 179, 168), RGB(135, 115, 70), 0, 0},
};
constexpr int kSchemeLength[STYLE_SCHEME_COUNT] = {159, 159, 159, 159, 159, 159, 159, 159, 157};

// L light, M mid, D dark, E deep, A accent, H hot, F frame, T title; w white, k black,
// g s p q greys 160, 190, 240, 244, c pale cyan, r rose, n mid grey, y hint yellow.
constexpr char kLayout[] =
    "LMDEAwkpg"                // window and panel
    "LMHDEwkHLADEwgEDMLAsp"    // buttons: normal, hot, pressed
    "wLMAEDHkLHMDAgq"          // edits and combo boxes
    "LMADwkHMAEDg"             // check and radio boxes
    "LMDAHEwsMLDEHAk"          // tabs
    "MDELAgsp"                 // group boxes and bevels
    "MLDHAEwkgcrsLMHDAEDwq"    // grid
    "LHMADEwks"                // tree and list views
    "LMHDAEwkyp"               // menus and tool bars
    "LMDHAwgsq"                // scroll and track bars
    "MLDAHEwks"                // progress and status bars
    "LMDAHEwkgrnc"             // month calendar
    "yLMAknw"                  // hints
    "FT";                      // captions
static_assert(sizeof(kLayout) - 1 == STYLE_COLOR_COUNT, "one layout entry per colour variable");

constexpr BYTE R(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE G(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE B(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
// `a` moved by sixteenths towards `b`.
constexpr COLORREF Mix(COLORREF a, COLORREF b, int sixteenths) {
  auto m = [sixteenths](int x, int y) { return BYTE(x + (y - x) * sixteenths / 16); };
  return RGB(m(R(a), R(b)), m(G(a), G(b)), m(B(a), B(b)));
}

constexpr COLORREF Colour(const Palette& p, char role) {
  switch (role) {
    case 'L': return p.light;
    case 'M': return p.mid;
    case 'D': return Mix(p.mid, p.accent, 8);
    case 'E': return Mix(p.accent, RGB(0, 0, 0), 6);
    case 'A': return p.accent;
    case 'H': return Mix(p.light, RGB(255, 255, 255), 8);
    case 'F': return p.frame;
    case 'T': return p.title;
    case 'w': return RGB(255, 255, 255);
    case 'k': return RGB(0, 0, 0);
    case 'g': return RGB(160, 160, 160);
    case 's': return RGB(190, 190, 190);
    case 'p': return RGB(240, 240, 240);
    case 'q': return RGB(244, 244, 244);
    case 'c': return RGB(192, 255, 255);
    case 'r': return RGB(255, 128, 128);
    case 'n': return RGB(128, 128, 128);
    case 'y': return RGB(255, 255, 225);
  }
  return 0;
}

using SchemeTable = std::array<std::array<COLORREF, STYLE_COLOR_COUNT>, STYLE_SCHEME_COUNT>;

constexpr SchemeTable MakeSchemes() {
  SchemeTable t{};
  for (int s = 0; s < STYLE_SCHEME_COUNT; ++s)
    for (int i = 0; i < kSchemeLength[s]; ++i) t[s][i] = Colour(kPalettes[s], kLayout[i]);
  return t;
}

constexpr SchemeTable kSchemes = MakeSchemes();

}  // namespace

void ApplyColorScheme(int scheme) {
  g_StyleSchemeNo = scheme;
  if (scheme < 0 || scheme >= STYLE_SCHEME_COUNT) return;
  for (int i = 0; i < kSchemeLength[scheme]; ++i) g_StyleColors[i] = kSchemes[scheme][i];
}

void StyleUnit_Load(void) {
  g_StyleSelector = 2;
  ApplyColorScheme(0);
  g_StyleSingleColor1 = RGB(240, 183, 69);
  g_StyleSingleColor2 = RGB(247, 227, 179);
  g_StyleFlag1 = 1;
  g_StyleFlag2 = 1;
}
