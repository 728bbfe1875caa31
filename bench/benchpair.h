// Side-by-side timing of our code against a reference on a shared, busy machine: the two sides
// run in turns (which one goes first alternates from one repetition to the next), each turn is
// timed on its own, and the ratio is taken from the medians, so a burst of load from elsewhere
// hits both sides alike and one bad turn does not move the figure.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace benchpair {

struct Result {
  double ours = 0;  // median seconds of one call
  double ref = 0;
  int reps = 0;
  int calls = 0;  // calls per timed turn
  double Ratio() const { return ours > 0 ? ref / ours : 0; }
};

inline double Seconds(const std::function<void()>& f, int calls) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i++) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `reps` turns of each side; a turn makes as many calls as fill about `turnSeconds` (at least
// one), so that short calls are not lost in the clock's resolution.
inline Result Run(const std::function<void()>& ours, const std::function<void()>& ref, int reps,
                  double turnSeconds = 0.02) {
  const double probe = std::max(Seconds(ours, 1), Seconds(ref, 1));  // also warms both up
  Result r;
  r.reps = reps;
  r.calls = probe >= turnSeconds ? 1 : std::max(1, int(turnSeconds / std::max(probe, 1e-7)));
  std::vector<double> a, b;
  for (int i = 0; i < reps; i++) {
    if (i % 2 == 0) {
      a.push_back(Seconds(ours, r.calls) / r.calls);
      b.push_back(Seconds(ref, r.calls) / r.calls);
    } else {
      b.push_back(Seconds(ref, r.calls) / r.calls);
      a.push_back(Seconds(ours, r.calls) / r.calls);
    }
  }
  r.ours = Median(a);
  r.ref = Median(b);
  return r;
}

// The ratio block goes to standard output next to the console table, and to standard error when
// the table is JSON or CSV, so that it never breaks a machine-read output.
inline FILE* RatioStream(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "--benchmark_format=", 19) == 0 && strcmp(argv[i] + 19, "console") != 0)
      return stderr;
  }
  return stdout;
}

inline void PrintHeader(FILE* out) {
  fprintf(out,
          "\nRatios from the medians of interleaved turns (reference time / our time; above 1.00"
          " means ahead of the reference):\n");
}

inline void Print(FILE* out, const std::string& label, const Result& r, const char* extra = "") {
  fprintf(out, "%-56s %6.2fx  (ours %.3f ms, ref %.3f ms, %d turns x %d calls)%s\n", label.c_str(),
          r.Ratio(), r.ours * 1e3, r.ref * 1e3, r.reps, r.calls, extra);
  fflush(out);
}

}  // namespace benchpair
