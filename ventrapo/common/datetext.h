// Reading dates and times out of free texts.
#pragma once

#include <time.h>

#define DATETEXT_TOOLONG 1
#define DATETEXT_DATE 2       // year, month and day
#define DATETEXT_TIME 4       // hour, minute and second
#define DATETEXT_SOMEDATE 16  // a date part, but not all of it
#define DATETEXT_SOMETIME 32  // a time part, but not all of it

// Fills `value` when a date or a time is complete (else clears it); returns the flags above.
int ParseDateTimeText(const char* text, struct tm* value);
// 0 (Sunday) to 6, or -1 when the text holds no complete date.
int GetWeekdayOfDateText(const char* text);
