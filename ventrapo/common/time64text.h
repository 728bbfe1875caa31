// Times as texts, and the 64-bit time functions of the run time.
#pragma once

#include <stdint.h>
#include <time.h>

#include "windows.h"

// "%d/%d/%d %d:%d:%d" (no leading zeros).
int FormatSystemTime(const SYSTEMTIME* time, char* text);
// "\"%d/%d/%d %d:%d:%d.%d\"", quotes included, milliseconds last.
int FormatSystemTimeMs(const SYSTEMTIME* time, char* text);
// "%04d/%02d/%02d %02d:%02d:%02d" of the local time of `time`; the empty text when the time has
// no local time.
int FormatTime64(int64_t time, char* text);
// _mktime64: -1 outside 1970-01-01 00:00:00 UTC to 3000-12-31 23:59:59 UTC.
int64_t MakeTime64(struct tm* value);
// _localtime64: a record of the calling thread, or null for a time outside that range.
struct tm* LocalTime64(const int64_t* time);
