// Dialog 104: the status panel. Positions and sizes in dialog units; the font's base units
// make the 343 x 213 panel about 600 x 320 pixels.
#include "statusres.h"

namespace {

// The shared starting text of the six left-aligned labels 202, 214, 205, 216, 221 and 234.
#define STATIC_TEXT "スタティック"
// The text of the nine markers numbered 224 to 233. Their styles leave out WS_VISIBLE, so they are
// created hidden.
#define MARKER_TEXT "「"

// Every control except the markers ORs this bit into its style.
const DWORD kText = WS_VISIBLE;
// Every control gets this except the full-panel background 209 and the unnumbered black frame,
// which pass 0.
const DWORD kTrans = WS_EX_TRANSPARENT;

// DS_CONTROL with WS_CHILD makes the panel a child inside a host window, and WS_EX_CONTROLPARENT
// lets Tab move into its controls. The font is MS UI Gothic 9 in character set 128, Shift-JIS. A
// bitmap static's last field matches the IDB_ ids: 202 background, 212 band, 214 bar fill, 215 bar
// track. For scale, 600/343 ≈ 1.75 pixels per horizontal unit and 320/213 ≈ 1.5 per vertical unit.
// So close button 207 at 326,2 lands near pixel 570,3, just over the close mark drawn on the
// background.
const plat::DialogTemplate kStatusDialog = {
    DS_SETFONT | DS_CONTROL | WS_CHILD,
    WS_EX_CONTROLPARENT,
    343, 213,
    "MS UI Gothic", 9, 128,
    {
        {WC_STATICA, 202, STATIC_TEXT, kText | SS_LEFT, kTrans, 3, 5, 258, 11, 0},
        {WC_STATICA, 214, STATIC_TEXT, kText | SS_LEFT | WS_GROUP, kTrans, 5, 25, 256, 12, 0},
        {WC_STATICA, 205, STATIC_TEXT, kText | SS_LEFT | SS_CENTERIMAGE, kTrans, 10, 58, 306, 14, 0},
        {WC_STATICA, 204, nullptr, kText | SS_BITMAP | SS_REALSIZEIMAGE, kTrans, 0, 55, 312, 19, 212},
        {WC_STATICA, 212, nullptr, kText | SS_BITMAP, kTrans, 79, 95, 36, 13, 214},
        {WC_STATICA, 213, nullptr, kText | SS_BITMAP | SS_REALSIZEIMAGE, kTrans, 67, 95, 230, 15, 215},
        {WC_STATICA, 206, "---", kText | SS_CENTER, kTrans, 106, 127, 113, 24, 0},
        {WC_STATICA, 216, STATIC_TEXT, kText | SS_LEFT | WS_GROUP, kTrans, 8, 170, 174, 12, 0},
        {WC_STATICA, 215, nullptr, kText | SS_BITMAP, kTrans, 0, 166, 312, 19, 212},
        {WC_STATICA, 218, nullptr, kText | SS_BITMAP, kTrans, 68, 135, 36, 13, 214},
        {WC_STATICA, 217, nullptr, kText | SS_BITMAP | SS_REALSIZEIMAGE, kTrans, 66, 135, 230, 15, 215},
        {WC_STATICA, 219, "---", kText | SS_CENTER, kTrans, 123, 155, 83, 11, 0},
        {WC_BUTTONA, 201, "Button1", kText | BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, kTrans, 138, 186, 63, 22, 0},
        {WC_BUTTONA, 222, "Button2", kText | BS_PUSHBUTTON | WS_TABSTOP, kTrans, 87, 186, 64, 22, 0},
        {WC_BUTTONA, 223, "Button3", kText | BS_PUSHBUTTON | WS_TABSTOP, kTrans, 189, 186, 66, 22, 0},
        {WC_STATICA, 224, MARKER_TEXT, SS_LEFT, kTrans, 0, 45, 8, 8, 0},
        {WC_STATICA, 225, MARKER_TEXT, SS_LEFT, kTrans, 8, 48, 9, 8, 0},
        {WC_STATICA, 227, MARKER_TEXT, SS_LEFT, kTrans, 0, 66, 8, 8, 0},
        {WC_STATICA, 228, MARKER_TEXT, SS_LEFT, kTrans, 0, 85, 8, 8, 0},
        {WC_STATICA, 229, MARKER_TEXT, SS_LEFT, kTrans, 0, 115, 8, 8, 0},
        {WC_STATICA, 230, MARKER_TEXT, SS_LEFT, kTrans, 9, 119, 9, 8, 0},
        {WC_STATICA, 231, MARKER_TEXT, SS_LEFT, kTrans, 0, 136, 8, 8, 0},
        {WC_STATICA, 232, MARKER_TEXT, SS_LEFT, kTrans, 0, 155, 8, 8, 0},
        {ANIMATE_CLASSA, 220, nullptr, kText | ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY, kTrans, 88, 18, 151, 39, 0},
        {WC_STATICA, 221, STATIC_TEXT, kText | SS_LEFT | WS_GROUP, kTrans, 69, 39, 264, 114, 0},
        {WC_LISTVIEWA, 210, nullptr, kText | LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP, kTrans, 18, 44, 301, 124, 0},
        {WC_BUTTONA, 207, "X", kText | BS_PUSHBUTTON, kTrans, 326, 2, 14, 16, 0},
        {WC_STATICA, 209, nullptr, kText | SS_BITMAP, 0, 0, 0, 343, 213, 202},
        {WC_STATICA, -1, nullptr, kText | SS_BLACKFRAME, 0, 0, 0, 20, 20, 0},
        {WC_STATICA, 233, MARKER_TEXT, SS_LEFT, kTrans, 0, 200, 8, 8, 0},
        {WC_STATICA, 234, STATIC_TEXT, kText | SS_LEFT | WS_GROUP, kTrans, 82, 168, 201, 13, 0},
    },
};

}  // namespace

// Returns the address of a static template that lives as long as the program.
// RegisterStatusResources registers it as dialog 104.
const plat::DialogTemplate* StatusDialogTemplate() { return &kStatusDialog; }
