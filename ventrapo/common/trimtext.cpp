// Trimming of blanks and of one pair of double quotes.
#include "trimtext.h"

#include <string.h>

void TrimBlank(char* dst, const char* src) {
  const char* b = src;
  while (IsBlankByte((unsigned char)*b)) b++;
  const char* e = b + strlen(b);
  while (e > b && IsBlankByte((unsigned char)e[-1])) e--;
  memcpy(dst, b, e - b);
  dst[e - b] = 0;
}

// The quotes are taken off independently of each other: a value that lost its closing quote
// still loses the opening one, which is what the readers of replies and parameter files expect.
void TrimQuote(char* dst, const char* src) {
  const char* b = src;
  while (IsBlankByte((unsigned char)*b)) b++;
  if (b[0] == '"' && b[1] != 0) b++;
  const char* e = b + strlen(b);
  while (e > b && IsBlankByte((unsigned char)e[-1])) e--;
  if (e > b && e[-1] == '"') e--;
  memcpy(dst, b, e - b);
  dst[e - b] = 0;
}

void TrimQuote2(char* dst, const char* src) { TrimQuote(dst, src); }
