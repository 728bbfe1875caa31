// The layer's clock inside the kernel facility: one monotonic time line that runs `factor` times
// faster than real time, and the deadline helper that every wait of the layer uses so that its
// time-outs follow that clock and a killed thread is noticed within a few real milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

#include "windows.h"

namespace plat::detail {

// Milliseconds of layer time since an arbitrary start (counts like an uptime).
uint64_t LayerNowMs();
// The same in nanoseconds, for deadlines finer than a millisecond.
int64_t LayerNowNs();

// Longest real-time sleep between two checks of a wait (kill flag, deadline, clock changes).
inline constexpr std::chrono::nanoseconds kWaitSlice = std::chrono::milliseconds(5);

// A time-out of `milliseconds` of layer time (INFINITE never expires).
class Deadline {
 public:
  explicit Deadline(DWORD milliseconds);
  bool Expired() const;
  // Real time to sleep before the next check: at most kWaitSlice, at most what is left.
  std::chrono::nanoseconds NextSlice() const;

 private:
  bool infinite_;
  int64_t end_ns_;  // layer time
};

}  // namespace plat::detail
