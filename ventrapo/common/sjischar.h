// Shift-JIS byte classes: 0 single-byte character, 1 lead byte, 2 trail byte.
#pragma once

int GetSjisCharType(const char* text, int pos);
int GetSjisCharTypes(const char* text, unsigned char* types);
// Lead-byte range of Shift-JIS (0x81-0x9F, 0xE0-0xFC).
inline bool IsSjisLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
