// One step of the forward Shift-JIS walk, for scanners that classify as they go.
#pragma once

#include "sjischar.h"

// The class of the byte `c` given the class of the byte before it (0 at the start of the
// walk): the same classes GetSjisCharTypes gives for a text walked from the same start.
// A scanner that stops early then pays only for the bytes it looked at, where classifying the
// whole rest of the text for every token would make a long piece cost the square of its length.
inline int SjisNextCharType(int prevType, unsigned char c) {
  if (prevType == 1) return (c >= 0x40 && c <= 0xFC) ? 2 : 0;
  return IsSjisLeadByte(c) ? 1 : 0;
}
