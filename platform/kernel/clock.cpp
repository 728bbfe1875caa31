// GetTickCount, GetTickCount64 and Sleep over CLOCK_MONOTONIC, sped up by the clock factor.
//
// Layer time = base_layer + (real_now - base_real) * factor. Changing the factor re-bases the
// line at the current instant, so the tick count never jumps backwards and every wait already
// running simply continues at the new speed.
#include "clock.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform.h"

namespace plat::detail {
namespace {

int64_t RealNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double FactorFromEnvironment() {
  const char* env = getenv("VS_PLAT_CLOCK_FACTOR");
  if (!env || !*env) return 1.0;
  char* end = nullptr;
  double f = strtod(env, &end);
  // A setting that is not a positive number leaves the clock at real speed.
  if (end == env || *end != '\0' || !std::isfinite(f) || f <= 0) return 1.0;
  return f;
}

struct Clock {
  std::mutex lock;
  int64_t base_real;
  int64_t base_layer;
  double factor;

  Clock() : base_real(RealNowNs()), base_layer(base_real), factor(FactorFromEnvironment()) {}

  int64_t NowLocked(int64_t real) const {
    return base_layer + int64_t(double(real - base_real) * factor);
  }
};

Clock& TheClock() {
  static Clock* c = new Clock;  // never destroyed: threads may still sleep during exit
  return *c;
}

}  // namespace

int64_t LayerNowNs() {
  Clock& c = TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  return c.NowLocked(RealNowNs());
}

uint64_t LayerNowMs() { return uint64_t(LayerNowNs() / 1'000'000); }

Deadline::Deadline(DWORD milliseconds)
    : infinite_(milliseconds == INFINITE),
      end_ns_(LayerNowNs() + int64_t(milliseconds) * 1'000'000) {}

bool Deadline::Expired() const { return !infinite_ && LayerNowNs() >= end_ns_; }

std::chrono::nanoseconds Deadline::NextSlice() const {
  if (infinite_) return kWaitSlice;
  int64_t left_layer = end_ns_ - LayerNowNs();
  if (left_layer <= 0) return std::chrono::nanoseconds(0);
  auto left_real = std::chrono::nanoseconds(int64_t(double(left_layer) / ClockFactor()) + 1);
  return left_real < kWaitSlice ? left_real : kWaitSlice;
}

}  // namespace plat::detail

namespace plat {

void SetClockFactor(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return;
  detail::Clock& c = detail::TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  int64_t real = detail::RealNowNs();
  c.base_layer = c.NowLocked(real);
  c.base_real = real;
  c.factor = factor;
}

double ClockFactor() {
  detail::Clock& c = detail::TheClock();
  std::lock_guard<std::mutex> g(c.lock);
  return c.factor;
}

long RealMs(DWORD layer_ms) {
  double real = layer_ms / ClockFactor();
  return std::max(1L, static_cast<long>(std::min(real, 2147483647.0)));
}

}  // namespace plat

DWORD GetTickCount(void) { return DWORD(plat::detail::LayerNowMs()); }

ULONGLONG GetTickCount64(void) { return plat::detail::LayerNowMs(); }

// Sleeps in short real-time slices so that a thread marked killed unwinds promptly and a
// change of the clock factor takes effect in the middle of a long sleep.
void Sleep(DWORD milliseconds) {
  if (plat::CurrentThreadKilled()) {
    plat::CheckKilled();
    return;  // already unwinding from the kill: finish quickly, do not throw twice
  }
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  plat::detail::Deadline deadline(milliseconds);
  while (!deadline.Expired()) {
    std::this_thread::sleep_for(deadline.NextSlice());
    if (plat::CurrentThreadKilled()) {
      plat::CheckKilled();
      return;  // already unwinding from the kill: finish quickly, do not throw twice
    }
  }
}
