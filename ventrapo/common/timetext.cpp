// Texts of the local time in the forms the log, the error messages and file names use.
#include <cstdarg>
#include <cstdio>

#include "debuglog.h"

namespace {

// Every caller's buffer holds at least 32 bytes; the texts are far shorter.
void PutText(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The output is cut at 32 bytes, terminator included, so a longer result is shortened rather than
// written past the buffer.
void PutText(char* out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(out, 32, format, ap);
  va_end(ap);
}

}  // namespace

int GetNowTimeStr(char* out) {
  if (!out) return 1;
  SYSTEMTIME st;
  GetLocalTime(&st);
  PutText(out, "%d/%d/%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return 0;
}

int GetNowTimeStrFull(char* out) {
  if (!out) return 1;
  SYSTEMTIME st;
  GetLocalTime(&st);
  PutText(out, "%d-%d-%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return 0;
}

int GetNowTimeStrLog(char* out) {
  if (!out) return 1;
  SYSTEMTIME st;
  GetLocalTime(&st);
  // The year is written less 2000, which leaves its last two digits for years from 2000 to 2099.
  PutText(out, "%d-%d-%d %d:%d:%d", st.wYear - 2000, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
  return 0;
}

// The stamp, the text or both are filled from one reading of the clock, so both name the same
// second. The result is 1 only when both are null.
int GetNowTimeStamp(char* stamp, char* text) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  int wrote = 0;
  if (stamp) {
    PutText(stamp, "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    wrote = 1;
  }
  if (text) {
    PutText(text, "%d-%d-%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    wrote = 1;
  }
  return wrote ? 0 : 1;
}

int FileTimeToStr(const FILETIME* ft, char* out) {
  if (!out) return 1;
  FILETIME local;
  SYSTEMTIME st;
  // A null time or a failed conversion gives the empty text, yet the result is still 0.
  if (!ft || !FileTimeToLocalFileTime(ft, &local) || !FileTimeToSystemTime(&local, &st)) {
    out[0] = 0;
    return 0;
  }
  PutText(out, "%d-%d-%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return 0;
}

// For each slot the record keeps the current value, how many later calls repeated it, and the
// value and count it had before the last change. Example: 5, then 5 twice more, gives repeat 2. A
// 7 then stores prevValue 5 and prevRepeat 2, resets repeat to 0 and returns 1.
int CheckValueChange(ChangeTrack* track, int slot, int value) {
  // Slots outside 0-9 would write past the record: they change nothing.
  if (!track || slot < 0 || slot > 9) return 0;
  if (track->value[slot] == value) {
    track->repeat[slot]++;
    return 0;
  }
  track->prevValue[slot] = track->value[slot];
  track->prevRepeat[slot] = track->repeat[slot];
  track->repeat[slot] = 0;
  track->value[slot] = value;
  return 1;
}
