// The test holds of testhold.h.
#include "testhold.h"

#include <atomic>

namespace {

std::atomic<TestHoldProc> g_TestHold{nullptr};

}  // namespace

void TestHold_Set(TestHoldProc hold) { g_TestHold = hold; }

void TestHold_At(int point) {
  TestHoldProc hold = g_TestHold;
  if (hold != nullptr) hold(point);
}
