// Wall-clock time: SYSTEMTIME and FILETIME (100 ns units since 1601-01-01 UTC) and their
// conversions. The local zone is the system's (TZ, through localtime_r); tests may pin the
// clock and the zone with plat::SetFixedTime.
//
// FileTimeToLocalFileTime and LocalFileTimeToFileTime use the zone offset in force at the
// instant converted, so a file time from the other side of a daylight-saving change still
// reads as the local time it was (Windows would apply today's offset).
#include <time.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform.h"
#include "windows.h"

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;
constexpr int64_t kMaxTicks = INT64_MAX;  // FILETIME values with the top bit set are invalid

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

int64_t ToTicks(const FILETIME& ft) {
  return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME FromTicks(int64_t t) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(uint64_t(t));
  ft.dwHighDateTime = DWORD(uint64_t(t) >> 32);
  return ft;
}

std::optional<int64_t> TicksFromSystemTime(const SYSTEMTIME& st) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999)
    return std::nullopt;
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
  int64_t secs = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  return secs * kTicksPerSecond + int64_t(st.wMilliseconds) * 10'000;
}

SYSTEMTIME SystemTimeFromTicks(int64_t t) {
  int64_t days = t / kTicksPerDay;
  int64_t rest = t % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - kDays1601To1970, y, m, d);
  SYSTEMTIME st;
  st.wYear = WORD(y);
  st.wMonth = WORD(m);
  st.wDay = WORD(d);
  st.wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = WORD(rest / (3600 * kTicksPerSecond));
  st.wMinute = WORD(rest / (60 * kTicksPerSecond) % 60);
  st.wSecond = WORD(rest / kTicksPerSecond % 60);
  st.wMilliseconds = WORD(rest / 10'000 % 1000);
  return st;
}

struct FixedTime {
  std::mutex lock;
  bool fixed = false;
  int64_t utc_ticks = 0;
  int offset_minutes = 0;
};

FixedTime& Fixed() {
  static FixedTime* f = new FixedTime;  // never destroyed: threads may read the time during exit
  return *f;
}

int64_t NowUtcTicks() {
  FixedTime& f = Fixed();
  {
    std::lock_guard<std::mutex> g(f.lock);
    if (f.fixed) return f.utc_ticks;
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t(ts.tv_sec) + kDays1601To1970 * 86400) * kTicksPerSecond + ts.tv_nsec / 100;
}

// Offset of local time from UTC, in ticks, at a UTC instant.
int64_t LocalOffsetTicks(int64_t utc_ticks) {
  FixedTime& f = Fixed();
  {
    std::lock_guard<std::mutex> g(f.lock);
    if (f.fixed) return int64_t(f.offset_minutes) * 60 * kTicksPerSecond;
  }
  time_t secs = time_t(utc_ticks / kTicksPerSecond - kDays1601To1970 * 86400);
  tm local;
  if (!localtime_r(&secs, &local)) return 0;
  return int64_t(local.tm_gmtoff) * kTicksPerSecond;
}

bool InRange(int64_t t) { return t >= 0 && t <= kMaxTicks; }

}  // namespace

namespace plat {

void SetFixedTime(const SYSTEMTIME* utc, int utc_offset_minutes) {
  FixedTime& f = Fixed();
  std::lock_guard<std::mutex> g(f.lock);
  if (!utc) {
    f.fixed = false;
    return;
  }
  auto ticks = TicksFromSystemTime(*utc);
  if (!ticks) return;  // not a date: the clock stays as it was
  f.fixed = true;
  f.utc_ticks = *ticks;
  f.offset_minutes = utc_offset_minutes;
}

}  // namespace plat

void GetSystemTime(LPSYSTEMTIME st) { *st = SystemTimeFromTicks(NowUtcTicks()); }

void GetLocalTime(LPSYSTEMTIME st) {
  int64_t utc = NowUtcTicks();
  *st = SystemTimeFromTicks(utc + LocalOffsetTicks(utc));
}

void GetSystemTimeAsFileTime(LPFILETIME ft) { *ft = FromTicks(NowUtcTicks()); }

BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
  int64_t u = ToTicks(*utc);
  if (!InRange(u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t l;
  if (__builtin_add_overflow(u, LocalOffsetTicks(u), &l) || !InRange(l)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = FromTicks(l);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  int64_t l = ToTicks(*local);
  if (!InRange(l)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset depends on the UTC instant we are looking for: guess with the local value,
  // then correct once with the offset at the guessed instant.
  int64_t u;
  if (__builtin_sub_overflow(l, LocalOffsetTicks(l), &u) ||
      __builtin_sub_overflow(l, LocalOffsetTicks(InRange(u) ? u : l), &u) || !InRange(u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *utc = FromTicks(u);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  int64_t t = ToTicks(*ft);
  if (!InRange(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *st = SystemTimeFromTicks(t);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  auto ticks = TicksFromSystemTime(*st);
  if (!ticks) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = FromTicks(*ticks);
  return TRUE;
}
