// The constant texts of the library's three constants units, and the one load step among them:
// the floating-point control word of the loading thread.
#pragma once

// Unit A: full-width symbols and, position by position, their half-width forms.
extern const char g_FullWidthSymbols[];
extern const char g_HalfWidthSymbols[];
// Unit B.
extern const char g_ConstTextB[];
// Unit C: button captions, message titles, button names, and the captions once more.
extern const char* const g_ButtonCaptions[9];
extern const char* const g_MessageTitles[4];
extern const char* const g_ButtonNames[9];
extern const char* const g_ButtonCaptions2[9];

// x87 control word set at load on x86: all six exceptions masked, 64-bit precision, rounding
// to nearest.
#define LOAD_FPU_CONTROL_WORD 0x133F

void ConstUnitB_Load(void);
