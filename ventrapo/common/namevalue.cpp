// One name=value; pair of a parameter text.
#include "namevalue.h"

#include <stdio.h>
#include <string.h>

void FormatNameValue(char* out, const char* name, const char* value, int n, char quote) {
  char part[1024];
  if (n < 0) n = 0;
  if (n > 1023) n = 1023;
  size_t len = strnlen(value, (size_t)n);
  memcpy(part, value, len);
  part[len] = 0;
  if (quote == ' ') {
    sprintf(out, "%s=%s;", name, part);
  } else {
    sprintf(out, "%s=%c%s%c;", name, quote, part, quote);
  }
}
