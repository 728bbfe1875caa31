#include "datetext.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace pagehost {

std::string DateText(double date) {
  if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return "(date out of range)";
  // Before the epoch the whole part counts days back while the fraction still counts the time
  // forward: -1.25 is 1899-12-29 06:00.
  double day = std::trunc(date);
  long long seconds = std::llround(day * 86400.0) + std::llround(std::fabs(date - day) * 86400.0);
  long long days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  long long in_day = seconds - days * 86400;
  using namespace std::chrono;
  year_month_day ymd{sys_days{1899y / December / 30} + std::chrono::days{days}};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), in_day / 3600, in_day / 60 % 60, in_day % 60);
  return buf;
}

}  // namespace pagehost
