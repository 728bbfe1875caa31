// EUC-JP to Shift-JIS by the JIS X 0208 arithmetic; half-width katakana lose their single
// shift, everything else outside the double-byte range is copied.
#include "euctosjis.h"

int IsEucSs2(unsigned char b) { return b == 0x8E; }
int IsJisByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

int EucToSjis(const char* source, int length, char* target) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  unsigned char* t = reinterpret_cast<unsigned char*>(target);
  int out = 0;
  if (t == nullptr) return 0;
  t[0] = 0;
  if (s == nullptr || length <= 0) return 0;
  int i = 0;
  while (i < length) {
    unsigned char c = s[i];
    if (IsEucSs2(c) || (c >= 0xA1 && c <= 0xFE)) {
      // Both kinds need a second byte; a pair cut by the end of the input adds nothing
      // rather than taking a byte from behind it.
      if (i + 1 >= length) break;
      unsigned char d = s[i + 1];
      if (IsEucSs2(c)) {
        t[out++] = d;
      } else {
        unsigned char j1 = static_cast<unsigned char>(c - 0x80);
        unsigned char j2 = static_cast<unsigned char>(d - 0x80);
        if (!IsJisByte(j2)) {
          t[out++] = 0;
          t[out++] = 0;
        } else {
          int lead = (j1 - 0x21) / 2 + 0x81;
          if (lead > 0x9F) lead += 0x40;
          int trail;
          if (j1 & 1) {
            trail = j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20;
          } else {
            trail = j2 + 0x7E;
          }
          t[out++] = static_cast<unsigned char>(lead);
          t[out++] = static_cast<unsigned char>(trail);
        }
      }
      t[out] = 0;
      i += 2;
      continue;
    }
    t[out++] = c;
    t[out] = 0;
    i += 1;
  }
  return out;
}
