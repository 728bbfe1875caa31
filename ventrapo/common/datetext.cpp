// Reading dates and times out of free texts.
#include "datetext.h"

#include <stdlib.h>
#include <string.h>

#include "gettoken.h"
#include "time64text.h"

// The delimiter behind a token says what the token is: "/" or "-" a date part, ":" an hour or a
// minute, "." the seconds. A token behind anything else is the day once year and month are read,
// else the minute or the second that follows an hour. Each token takes one meaning only, the
// first of these that applies: the day is never at the same time taken as a minute or a second.
int ParseDateTimeText(const char* text, struct tm* value) {
  memset(value, 0, sizeof(struct tm));
  const size_t len = strlen(text);
  if (len >= 255) return DATETEXT_TOOLONG;
  char token[256];
  const char* rest = text;
  int d = 0;
  int t = 0;
  bool dateComplete = false;
  bool datePart = false;
  bool timePart = false;
  int delimiter;
  do {
    delimiter = GetToken(rest, token, "\" /:+.-", &rest, 0);
    const int n = atoi(token);
    if (delimiter == '/' || delimiter == '-') {
      datePart = true;
      if (d == 0) {
        int year = n < 100 ? n + 2000 : n;
        value->tm_year = year - 1900 < 0 ? 0 : year - 1900;
      } else if (d == 1) {
        value->tm_mon = (n < 1 || n > 12) ? 0 : n - 1;
      }
      d++;
    } else if (delimiter == ':') {
      timePart = true;
      if (t == 0) {
        value->tm_hour = n;
      } else if (t == 1) {
        value->tm_min = n;
      }
      t++;
    } else if (delimiter == '.') {
      timePart = true;
      value->tm_sec = n;
    } else if (!dateComplete && d == 2) {
      value->tm_mday = n;
      dateComplete = true;
    } else if (t == 1) {
      value->tm_min = n;
      t++;
    } else if (t == 2) {
      value->tm_sec = n;
      t++;
    }
  } while (delimiter != 0);

  const bool timeComplete = t >= 2;
  int flags = 0;
  if (dateComplete) {
    flags |= DATETEXT_DATE;
  } else if (datePart) {
    flags |= DATETEXT_SOMEDATE;
  }
  if (timeComplete) {
    flags |= DATETEXT_TIME;
  } else if (timePart) {
    flags |= DATETEXT_SOMETIME;
  }
  if (!dateComplete && !timeComplete) memset(value, 0, sizeof(struct tm));
  return flags;
}

int GetWeekdayOfDateText(const char* text) {
  struct tm value;
  const int flags = ParseDateTimeText(text, &value);
  if (flags != 2 && flags != 6) return -1;
  value.tm_isdst = -1;
  if (MakeTime64(&value) == -1) return -1;
  return value.tm_wday;
}
