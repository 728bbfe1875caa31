// Whole numbers read from the service's replies, with the 32-bit range checked.
#include "replyint.h"

int ReplyInt_Parse(const char* text, int32_t* value) {
  const char* p = text ? text : "";
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // The magnitude is bounded by the sign's own limit, so that -2147483648 still fits.
  const int64_t limit = negative ? -(int64_t)INT32_MIN : (int64_t)INT32_MAX;
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    n = n * 10 + (*p - '0');
    if (n > limit) return 0;
  }
  *value = (int32_t)(negative ? -n : n);
  return 1;
}
