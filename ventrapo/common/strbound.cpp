// Bounded copy and append of 8-bit texts, shared by ExStr and the rest of the module.
#include <cstring>

#include "exstr.h"

// Stops after copying the terminator and pads nothing. A source of n bytes or more leaves no
// terminator.
char* StrCopyN(char* destination, const char* source, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    destination[i] = source[i];
    if (source[i] == 0) break;
  }
  return destination;
}

// If there is no terminator within n bytes, nothing is appended. Copying stops at position n
// whether or not the terminator was copied.
char* StrCatN(char* destination, const char* source, size_t n) {
  const char* end = static_cast<const char*>(memchr(destination, 0, n));
  if (end == nullptr) return destination;
  size_t pos = static_cast<size_t>(end - destination);
  for (size_t i = 0; pos < n; ++i, ++pos) {
    destination[pos] = source[i];
    if (source[i] == 0) break;
  }
  return destination;
}

// All or nothing. With size 8, "abc" plus "defg" fits (7 < 8), but "abc" plus "defgh" returns -1
// and leaves the text unchanged.
int StrCatLimit(char* destination, const char* source, size_t size) {
  size_t a = strlen(destination);
  size_t b = strlen(source);
  if (a + b >= size) return -1;
  memmove(destination + a, source, b + 1);
  return 0;
}
