// Shift-JIS byte classes, walking from the start of the text: a byte's class depends on where
// the walk began, because a trail byte may have any value from 0x40 up (0x5C, the backslash,
// among them).
#include "sjischar.h"

int GetSjisCharTypes(const char* text, unsigned char* types) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int last = 0;
  int i = 0;
  while (p[i]) {
    if (IsSjisLeadByte(p[i])) {
      types[i] = 1;
      last = 1;
      ++i;
      if (!p[i]) break;
      last = (p[i] >= 0x40 && p[i] <= 0xFC) ? 2 : 0;
      types[i] = static_cast<unsigned char>(last);
      ++i;
    } else {
      types[i] = 0;
      last = 0;
      ++i;
    }
  }
  return last;
}

int GetSjisCharType(const char* text, int pos) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (!p || !p[0]) return 0;
  if (pos < 0) pos = 0;
  int cls = 0;
  int i = 0;
  while (p[i]) {
    if (IsSjisLeadByte(p[i])) {
      cls = 1;
      if (i == pos) return cls;
      ++i;
      if (!p[i]) break;
      cls = (p[i] >= 0x40 && p[i] <= 0xFC) ? 2 : 0;
    } else {
      cls = 0;
    }
    if (i == pos) return cls;
    ++i;
  }
  return cls;  // at or past the end: the class of the last byte
}
