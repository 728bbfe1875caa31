// The layer's clock (tick count, Sleep, clock factor) and wall-clock time conversions.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "platform.h"
#include "testsupport.h"
#include "windows.h"

namespace {

using RealClock = std::chrono::steady_clock;

double RealMs(RealClock::time_point since) {
  return std::chrono::duration<double, std::milli>(RealClock::now() - since).count();
}

TEST(Clock, SleepAndTickCountFollowTheFactor) {
  // The clock is nearly stopped (factor 1e-6) around the reads, so that both counts are taken
  // at the same layer instant; it runs 1000 times faster only during the Sleep.
  vstest::FastClock frozen(1e-6);
  ULONGLONG t0 = GetTickCount64();
  DWORD d0 = GetTickCount();
  auto real0 = RealClock::now();
  plat::SetClockFactor(1000);
  Sleep(10000);
  plat::SetClockFactor(1e-6);
  double real_ms = RealMs(real0);
  ULONGLONG elapsed = GetTickCount64() - t0;
  EXPECT_GE(elapsed, 10000u);
  EXPECT_LE(double(elapsed), real_ms * 1000 + 1);  // ticks run at the factor, not faster
  EXPECT_GE(real_ms, 9.0);
  EXPECT_LT(real_ms, 1000.0);  // a real-speed Sleep would take 10 s
  EXPECT_EQ(DWORD(GetTickCount() - d0), DWORD(elapsed));
}

TEST(Clock, ChangingTheFactorNeverMovesTicksBack) {
  vstest::FastClock fast(1);
  ULONGLONG last = GetTickCount64();
  for (double f : {1000.0, 1.0, 50.0, 0.5, 1000.0, 1.0}) {
    plat::SetClockFactor(f);
    EXPECT_EQ(plat::ClockFactor(), f);
    ULONGLONG now = GetTickCount64();
    EXPECT_GE(now, last) << "after switching to factor " << f;
    last = now;
  }
  // Values that are no speed are ignored.
  for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    plat::SetClockFactor(bad);
    EXPECT_EQ(plat::ClockFactor(), 1.0);
  }
}

TEST(Clock, TickCountIsTheLow32BitsAndWraps) {
  vstest::FastClock fast(1e9);  // 49.7 days of ticks pass in about 4 ms
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  plat::SetClockFactor(1e-6);
  ULONGLONG wide = GetTickCount64();
  EXPECT_GT(wide, 0x100000000ull);
  EXPECT_EQ(GetTickCount(), DWORD(wide));
}

TEST(Clock, AFactorChangeDuringASleepShortensIt) {
  vstest::FastClock fast(1);
  std::atomic<bool> done{false};
  auto real0 = RealClock::now();
  std::thread sleeper([&] {
    Sleep(3'600'000);  // one hour of layer time
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  plat::SetClockFactor(1e6);  // the rest of the hour now passes in a few milliseconds
  sleeper.join();
  EXPECT_TRUE(done);
  EXPECT_LT(RealMs(real0), 2000.0);
}

TEST(Clock, SleepZeroReturnsAtOnce) {
  vstest::FastClock fast(1);
  auto real0 = RealClock::now();
  for (int i = 0; i < 100; ++i) Sleep(0);
  // A yield each; even a loaded machine stays far below one slice (5 ms) per call.
  EXPECT_LT(RealMs(real0), 5000.0);
}

// ---- wall-clock time -----------------------------------------------------------------------

SYSTEMTIME St(int y, int mo, int d, int h, int mi, int s, int ms, int dow = 0) {
  SYSTEMTIME st{};
  st.wYear = WORD(y);
  st.wMonth = WORD(mo);
  st.wDay = WORD(d);
  st.wHour = WORD(h);
  st.wMinute = WORD(mi);
  st.wSecond = WORD(s);
  st.wMilliseconds = WORD(ms);
  st.wDayOfWeek = WORD(dow);
  return st;
}

uint64_t Ticks(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME Ft(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }

void ExpectSame(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  EXPECT_EQ(a.wYear, b.wYear);
  EXPECT_EQ(a.wMonth, b.wMonth);
  EXPECT_EQ(a.wDay, b.wDay);
  EXPECT_EQ(a.wDayOfWeek, b.wDayOfWeek);
  EXPECT_EQ(a.wHour, b.wHour);
  EXPECT_EQ(a.wMinute, b.wMinute);
  EXPECT_EQ(a.wSecond, b.wSecond);
  EXPECT_EQ(a.wMilliseconds, b.wMilliseconds);
}

TEST(Time, FileTimeAndSystemTimeRoundTripAtKnownInstants) {
  struct Case {
    SYSTEMTIME st;  // with its day of the week
    uint64_t ticks;
  };
  const Case cases[] = {
      {St(1601, 1, 1, 0, 0, 0, 0, 1), 0},
      {St(1970, 1, 1, 0, 0, 0, 0, 4), 116444736000000000ull},
      {St(2000, 2, 29, 12, 34, 56, 789, 2), 125963012967890000ull},
      {St(2024, 12, 31, 23, 59, 59, 999, 2), 133801631999990000ull},
      {St(30827, 12, 31, 23, 59, 59, 999, 5), 9223149887999990000ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(Ticks(ft), c.ticks);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    ExpectSame(back, c.st);
  }
  // The last valid file time, and sub-millisecond ticks dropped rather than rounded.
  SYSTEMTIME st;
  FILETIME last = Ft(0x7FFFFFFFFFFFFFFFull);
  ASSERT_TRUE(FileTimeToSystemTime(&last, &st));
  ExpectSame(st, St(30828, 9, 14, 2, 48, 5, 477, 4));
  FILETIME odd = Ft(116444736000000000ull + 9999);
  ASSERT_TRUE(FileTimeToSystemTime(&odd, &st));
  EXPECT_EQ(st.wMilliseconds, 0);
}

TEST(Time, InvalidValuesAreRefused) {
  const SYSTEMTIME bad[] = {
      St(2023, 2, 29, 0, 0, 0, 0), St(1900, 2, 29, 0, 0, 0, 0), St(2024, 13, 1, 0, 0, 0, 0),
      St(2024, 0, 1, 0, 0, 0, 0),  St(2024, 4, 31, 0, 0, 0, 0), St(2024, 1, 1, 24, 0, 0, 0),
      St(2024, 1, 1, 0, 60, 0, 0), St(2024, 1, 1, 0, 0, 60, 0), St(2024, 1, 1, 0, 0, 0, 1000),
      St(1600, 12, 31, 0, 0, 0, 0),
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{1, 2};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(ft.dwLowDateTime, 1u);  // untouched
  }
  SYSTEMTIME leap = St(2000, 2, 29, 0, 0, 0, 0);
  FILETIME ft;
  EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));

  FILETIME top = Ft(0x8000000000000000ull);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
  FILETIME local;
  EXPECT_FALSE(FileTimeToLocalFileTime(&top, &local));
  EXPECT_FALSE(LocalFileTimeToFileTime(&top, &local));
}

class FixedTimeTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::SetFixedTime(nullptr, 0); }
};

TEST_F(FixedTimeTest, PinsTheWallClockAndTheZone) {
  SYSTEMTIME utc = St(2024, 3, 31, 15, 30, 0, 250);
  plat::SetFixedTime(&utc, 9 * 60);

  SYSTEMTIME st;
  GetSystemTime(&st);
  ExpectSame(st, St(2024, 3, 31, 15, 30, 0, 250, 0));
  GetLocalTime(&st);
  ExpectSame(st, St(2024, 4, 1, 0, 30, 0, 250, 1));  // next day, a Monday

  FILETIME now, local, back;
  GetSystemTimeAsFileTime(&now);
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
  EXPECT_EQ(Ticks(local) - Ticks(now), 9ull * 3600 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(now));

  // West of Greenwich the local day is the previous one.
  plat::SetFixedTime(&utc, -10 * 60);
  GetLocalTime(&st);
  ExpectSame(st, St(2024, 3, 31, 5, 30, 0, 250, 0));

  plat::SetFixedTime(nullptr, 0);
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
  EXPECT_FALSE(st.wYear == 2024 && st.wMonth == 3 && st.wDay == 31 && st.wHour == 15 &&
               st.wMinute == 30 && st.wSecond == 0 && st.wMilliseconds == 250);
}

// The real clock's zone comes from TZ; a zone with daylight saving shows that each instant is
// converted with the offset in force at that instant.
TEST(Time, LocalZoneFollowsTzWithDaylightSaving) {
  vstest::ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    SYSTEMTIME utc;
    int offset_hours;
  };
  const Case cases[] = {
      {St(2024, 1, 15, 12, 0, 0, 0), 1},
      {St(2024, 7, 15, 12, 0, 0, 0), 2},
  };
  for (const Case& c : cases) {
    FILETIME utc, local, back;
    ASSERT_TRUE(SystemTimeToFileTime(&c.utc, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(int64_t(Ticks(local) - Ticks(utc)), int64_t(c.offset_hours) * 3600 * 10000000);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Ticks(back), Ticks(utc));
  }
  {
    vstest::ScopedTz jst("JST-9");
    SYSTEMTIME utc_now, local_now;
    GetSystemTime(&utc_now);
    GetLocalTime(&local_now);
    FILETIME a, b;
    SystemTimeToFileTime(&utc_now, &a);
    SystemTimeToFileTime(&local_now, &b);
    int64_t diff = int64_t(Ticks(b) - Ticks(a)) - int64_t(9) * 3600 * 10000000;
    EXPECT_LT(diff < 0 ? -diff : diff, int64_t(60) * 10000000);  // the two reads are close
  }
}

}  // namespace
