// Whole numbers read from the service's replies, with the 32-bit range checked.
#include "replyint.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The leading number of `text`; past 32 bits, 0 and *end set to the end of its sign.
int Leading(const char* text, int32_t* value, int32_t* end) {
  const char* p = text ? text : "";
  while (IsBlank(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // The magnitude is bounded by the sign's own limit, so that -2147483648 still fits.
  const int64_t limit = negative ? -(int64_t)INT32_MIN : (int64_t)INT32_MAX;
  int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    n = n * 10 + (*p - '0');
    if (n > limit) {
      *end = negative ? INT32_MIN : INT32_MAX;
      return 0;
    }
  }
  *value = (int32_t)(negative ? -n : n);
  return 1;
}

}  // namespace

int ReplyInt_Leading(const char* text, int32_t* value) {
  int32_t end = 0;
  return Leading(text, value, &end);
}

int ReplyInt_LeadingOrEnd(const char* text, int32_t* value) {
  int32_t end = 0;
  if (Leading(text, value, &end)) return 1;
  *value = end;
  return 0;
}

int ReplyInt_Parse(const char* text, int32_t* value) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (IsBlank(*p)) p++;
  if (*p == '+' || *p == '-') p++;
  if (*p < '0' || *p > '9') return 0;
  while (*p >= '0' && *p <= '9') p++;
  while (IsBlank(*p)) p++;
  if (*p != 0) return 0;
  return ReplyInt_Leading(text, value);
}
