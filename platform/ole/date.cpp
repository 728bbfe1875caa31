// DATE: days since 1899-12-30; for dates before it the fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00), as automation defines it.
#include <cmath>

#include "oleauto.h"

namespace {

// Days from 1899-12-30 to y-m-d (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day falls at the end of the year; January and February
  // belong to the year before. Worked example, 1970-01-01: y becomes 1969, era 4, yoe 369, doy
  // 306, doe 135080. Then 584388 + 135080 - 719468 + 25569 = 25569.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468 + 25569;  // 1970-01-01 is day 25569
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  // Shifts the count from the 1899-12-30 base to the internal March-based base; the y += m <= 2
  // step at the end turns the March-based year back into the calendar year.
  z -= 25569;
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = long(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* st, DOUBLE* out) {
  if (!st || !out) return FALSE;
  // Days up to 31 pass for every month, and milliseconds are ignored.
  if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
    return FALSE;
  long days = DaysFromCivil(st->wYear, st->wMonth, st->wDay);
  // For days before the base, the fraction is subtracted so that it still counts forward from
  // midnight. Example: 1899-12-29 06:00 gives days -1 and frac 0.25, so -1.25.
  double frac = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
  *out = days >= 0 ? days + frac : days - frac;
  return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE time, LPSYSTEMTIME st) {
  if (!st || !(time > -657435.0 && time < 2958466.0)) return FALSE;
  double whole = std::trunc(time);
  // The absolute value reads the fraction forward from midnight for negative times too. Example:
  // -1.25 gives whole -1 and frac 0.25, which is 06:00.
  double frac = std::fabs(time - whole);
  long secs = std::lround(frac * 86400.0);
  long days = long(whole);
  // Rounding to whole seconds can reach 86400. Example: frac 0.9999999 gives 86400 s, which
  // becomes 00:00 of the neighbouring day, later for positive times and earlier for negative ones.
  if (secs >= 86400) {  // rounding reached the next midnight
    secs -= 86400;
    days += time >= 0 ? 1 : -1;
  }
  long y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  // With Sunday as 0, day 0 gives (0+7+6)%7 = 6, Saturday. The +7 keeps C++'s negative remainder
  // in range: day -1 gives 5, Friday.
  st->wDayOfWeek = WORD(((days % 7) + 7 + 6) % 7);  // 1899-12-30 was a Saturday
  st->wHour = WORD(secs / 3600);
  st->wMinute = WORD(secs / 60 % 60);
  st->wSecond = WORD(secs % 60);
  st->wMilliseconds = 0;
  return TRUE;
}
