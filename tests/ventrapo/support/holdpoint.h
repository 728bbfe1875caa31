// Holds one of the control's threads at a named point of its work (testhold.h) while the test
// makes its event there: a click, a job command, the control's release.
//
//   HoldPoint hold(TESTHOLD_DISP_END_READ, [this] { return ctl->m_CloseClick != 0; });
//   plat::ClickButton(closeButton);
//   ASSERT_TRUE(hold.WaitHeld());   // the display thread has read the close, and waits
//   ...the event
//   hold.Release();
#pragma once

#include <functional>

class HoldPoint {
 public:
  // Holds the first thread that reaches `point` while `when` (null: always) is true, once. The
  // thread goes on at Release(), or by itself once `until` (null: never) is true.
  HoldPoint(int point, std::function<bool()> when = nullptr, std::function<bool()> until = nullptr);
  ~HoldPoint();  // lets a held thread go and takes the hook away
  HoldPoint(const HoldPoint&) = delete;
  HoldPoint& operator=(const HoldPoint&) = delete;

  // Until a thread is held there (false after a minute: it never came).
  bool WaitHeld();
  // Whether a thread has been held and let go.
  bool Passed() const;
  void Release();
};
