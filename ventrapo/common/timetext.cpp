// Texts of the local time in the forms the log, the error messages and file names use.
#include <cstdio>

#include "debuglog.h"

int GetNowTimeStr(char* out) {
  if (!out) return 1;
  SYSTEMTIME st;
  GetLocalTime(&st);
  snprintf(out, 32, "%d/%d/%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return 0;
}

int GetNowTimeStrFull(char* out) {
  if (!out) return 1;
  SYSTEMTIME st;
  GetLocalTime(&st);
  snprintf(out, 32, "%d-%d-%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return 0;
}

int GetNowTimeStrLog(char* out) {
  if (!out) return 1;
  SYSTEMTIME st;
  GetLocalTime(&st);
  snprintf(out, 32, "%d-%d-%d %d:%d:%d", st.wYear - 2000, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond);
  return 0;
}

int GetNowTimeStamp(char* stamp, char* text) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  int wrote = 0;
  if (stamp) {
    snprintf(stamp, 32, "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    wrote = 1;
  }
  if (text) {
    snprintf(text, 32, "%d-%d-%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    wrote = 1;
  }
  return wrote ? 0 : 1;
}

int FileTimeToStr(const FILETIME* ft, char* out) {
  if (!out) return 1;
  FILETIME local;
  SYSTEMTIME st;
  if (!ft || !FileTimeToLocalFileTime(ft, &local) || !FileTimeToSystemTime(&local, &st)) {
    out[0] = 0;
    return 0;
  }
  snprintf(out, 32, "%d-%d-%d %d:%d:%d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  return 0;
}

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
