// Times as texts, and the 64-bit time functions of the run time.
#include "time64text.h"

#include <stdio.h>
#include <string.h>

namespace {
const int64_t kLastTime64 = 32535215999LL;  // 3000-12-31 23:59:59 UTC, the run time's limit
}

int FormatSystemTime(const SYSTEMTIME* time, char* text) {
  sprintf(text, "%d/%d/%d %d:%d:%d", time->wYear, time->wMonth, time->wDay, time->wHour, time->wMinute,
          time->wSecond);
  return 0;
}

int FormatSystemTimeMs(const SYSTEMTIME* time, char* text) {
  sprintf(text, "\"%d/%d/%d %d:%d:%d.%d\"", time->wYear, time->wMonth, time->wDay, time->wHour,
          time->wMinute, time->wSecond, time->wMilliseconds);
  return 0;
}

int FormatTime64(int64_t time, char* text) {
  const struct tm* t = LocalTime64(&time);
  if (t == nullptr) {
    text[0] = 0;
    return 0;
  }
  snprintf(text, 40, "%04d/%02d/%02d %02d:%02d:%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
           t->tm_hour, t->tm_min, t->tm_sec);
  return 0;
}

// Local time only through the layer's run time (its zone, its clock), bounded here to the
// run time's documented range.
int64_t MakeTime64(struct tm* value) {
  struct tm copy = *value;
  const __time64_t t = _mktime64(&copy);
  if (t < 0 || (int64_t)t > kLastTime64) return -1;
  *value = copy;
  return (int64_t)t;
}

struct tm* LocalTime64(const int64_t* time) {
  if (*time < 0 || *time > kLastTime64) return nullptr;
  const __time64_t t = (__time64_t)*time;
  return _localtime64(&t);
}
