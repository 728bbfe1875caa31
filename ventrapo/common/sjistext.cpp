// Shift-JIS-safe bounded copy and case-blind compare.
#include "sjistext.h"

#include "sjiswalk.h"

// For example, with bytes 41 82 A0 42 and size 3, only "A" fits: the double-byte character would
// need bytes 1 and 2 plus the terminator. With size 4 the result is "A" plus the character, and 3
// is returned.
size_t SjisCopyBounded(char* to, size_t size, const char* from) {
  if (size == 0) return 0;
  size_t n = 0;
  int type = 0;
  // Walk whole characters; stop before one that would not fit in size - 1 bytes.
  while (from[n] != 0) {
    type = SjisNextCharType(type, static_cast<unsigned char>(from[n]));
    // A lead byte just before the terminator is counted as one byte.
    size_t width = (type == 1 && from[n + 1] != 0) ? 2 : 1;
    if (n + width > size - 1) break;
    n += width;
    // The class is moved on to the trail byte, so the next byte is judged by what came before it.
    if (width == 2) type = 2;
  }
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
  to[n] = 0;
  return n;
}

static unsigned char FoldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Each text is classified on its own, since the two may split into characters differently.
int SjisCompareNoCase(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  int typeP = 0;
  int typeQ = 0;
  for (;; ++p, ++q) {
    typeP = SjisNextCharType(typeP, *p);
    typeQ = SjisNextCharType(typeQ, *q);
    unsigned char x = typeP == 0 ? FoldAscii(*p) : *p;
    unsigned char y = typeQ == 0 ? FoldAscii(*q) : *q;
    // Bytes are compared unsigned. A shorter text ranks lower, because its 0 is below any other
    // byte.
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
