/*
 * Lets a test stop one control thread at a numbered hook point; every HoldPoint and the hook Proc
 * share one static State under one mutex. The constructor arms that state and installs Proc. The
 * first thread to reach the armed point while `when` holds disarms it, signals held, and waits for
 * Release or `until`. The destructor releases any held thread and waits for it to pass before
 * removing the hook.
 */
#include "holdpoint.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "testhold.h"

namespace {

// One hold at a time: the hook of testhold.h is a plain function.
struct State {
  std::mutex m;
  std::condition_variable cv;
  int point = 0;
  std::function<bool()> when, until;
  bool armed = false, held = false, released = false, passed = false;
};

State& S() {
  static State s;
  return s;
}

void Proc(int point) {
  State& s = S();
  std::unique_lock<std::mutex> g(s.m);
  if (!s.armed || point != s.point || (s.when && !s.when())) return;
  s.armed = false;
  s.held = true;
  s.cv.notify_all();
  while (!s.released && !(s.until && s.until())) s.cv.wait_for(g, std::chrono::milliseconds(1));
  s.passed = true;
  s.cv.notify_all();
}

}  // namespace

HoldPoint::HoldPoint(int point, std::function<bool()> when, std::function<bool()> until) {
  State& s = S();
  {
    std::lock_guard<std::mutex> g(s.m);
    s.point = point;
    s.when = std::move(when);
    s.until = std::move(until);
    s.armed = true;
    s.held = s.released = s.passed = false;
  }
  TestHold_Set(Proc);
}

HoldPoint::~HoldPoint() {
  Release();
  State& s = S();
  std::unique_lock<std::mutex> g(s.m);
  // A held thread is let go before the hook and its state go.
  s.cv.wait(g, [&s] { return !s.held || s.passed; });
  s.armed = false;
  s.when = nullptr;
  s.until = nullptr;
  TestHold_Set(nullptr);
}

bool HoldPoint::WaitHeld() {
  State& s = S();
  std::unique_lock<std::mutex> g(s.m);
  return s.cv.wait_for(g, std::chrono::seconds(60), [&s] { return s.held; });
}

bool HoldPoint::Passed() const {
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  return s.passed;
}

void HoldPoint::Release() {
  State& s = S();
  std::lock_guard<std::mutex> g(s.m);
  s.released = true;
  s.cv.notify_all();
}
