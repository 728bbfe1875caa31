// Numbers as texts with thousands separators, and back.
#include "numbertext.h"

#include <stdlib.h>

char* FormatNumberComma(char* text, int64_t value, int64_t unit) {
  if (unit <= 0) unit = 1;
  // The magnitude is taken unsigned so that the most negative value has one too.
  const uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
  const uint64_t u = (uint64_t)unit;
  uint64_t n = magnitude / u + (magnitude % u != 0 ? 1 : 0);
  char digits[32];
  int count = 0;
  do {
    digits[count++] = (char)('0' + n % 10);
    n /= 10;
  } while (n != 0);
  char* out = text;
  if (value < 0) *out++ = '-';
  for (int i = count - 1; i >= 0; i--) {
    *out++ = digits[i];
    if (i > 0 && i % 3 == 0) *out++ = ',';
  }
  *out = 0;
  return text;
}

int64_t ParseNumberComma(const char* text, int64_t unit) {
  if (unit <= 0) unit = 1;
  char plain[33];
  int n = 0;
  for (int i = 0; i < 32 && text[i] != 0; i++) {
    if (text[i] != ',') plain[n++] = text[i];
  }
  plain[n] = 0;
  const int64_t number = strtoll(plain, nullptr, 10);
  // Wraps like the 64-bit multiply of the original rather than being undefined.
  return (int64_t)((uint64_t)number * (uint64_t)unit);
}
