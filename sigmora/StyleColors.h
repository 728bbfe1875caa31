// The component style unit: a store of style colours filled from one of nine colour schemes.
// The library's own forms take their colours elsewhere (the named colour store).
#pragma once

#include "winwindow.h"

#define STYLE_COLOR_COUNT 159
#define STYLE_SCHEME_COUNT 9

extern int g_StyleSelector;
extern int g_StyleSchemeNo;  // the last scheme asked of ApplyColorScheme
extern COLORREF g_StyleSingleColor1;
extern COLORREF g_StyleSingleColor2;
extern int g_StyleFlag1;
extern int g_StyleFlag2;
extern COLORREF g_StyleColors[STYLE_COLOR_COUNT];

// Stores `scheme` as the scheme number; 0 to 8 set the colours from that scheme (scheme 8 has
// no values for the last two, which keep theirs); any other number changes no colour.
void ApplyColorScheme(int scheme);

// The unit's load step.
void StyleUnit_Load(void);
