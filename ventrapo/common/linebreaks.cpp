// Line breaks of a text escaped as "|" for one-line storage, and back (byte by byte).
#include "linebreaks.h"

namespace {

// Appends one byte; false once `size` bytes are written (the last then becomes the zero).
bool Put(char* out, size_t size, size_t* n, char c) {
  if (*n >= size) {
    out[size - 1] = 0;
    return false;
  }
  out[(*n)++] = c;
  return true;
}

}  // namespace

void EncodeLineBreaks(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  for (const char* p = text;; p++) {
    if (*p == '\n') continue;
    if (!Put(out, size, &n, *p == '\r' ? '|' : *p)) return;
    if (*p == 0) return;
  }
}

void DecodeLineBreaks(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = 0;
  for (const char* p = text;; p++) {
    if (*p == '|') {
      if (!Put(out, size, &n, '\r') || !Put(out, size, &n, '\n')) return;
      continue;
    }
    if (!Put(out, size, &n, *p)) return;
    if (*p == 0) return;
  }
}
