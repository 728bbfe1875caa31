// The workers' side of the display request block: raise a flag, then wait for the display
// thread to take it. A request not taken in time is left raised: a late display thread still
// carries it out.
#include "dispthread.h"

#include <stdio.h>

#include "numbertext.h"
#include "sjistext.h"

namespace {

int WaitTaken(std::atomic<int32_t>* flag) {
  for (int i = 0; i < 500; i++) {
    if (*flag == 0) return 0;
    Sleep(20);
  }
  return *flag == 0 ? 0 : -1;
}

}  // namespace

int DispReq_ChangeGamen(int mode) {
  g_DispReq_GamenMode = mode;
  g_DispReq_Change = 1;
  return WaitTaken(&g_DispReq_Change) == 0 ? 0 : 70;
}

int DispReq_Redraw(int wait) {
  g_DispReq_Redraw = 1;
  if (!wait) return 0;
  return WaitTaken(&g_DispReq_Redraw) == 0 ? 0 : 71;
}

int DispReq_ClickReset(void) {
  g_ClickReset = 1;
  return WaitTaken(&g_ClickReset) == 0 ? 0 : 71;
}

void DispReq_ShowReceivedBytes(uint64_t bytes) {
  char number[64];
  char message[DISP_MESSAGE_SIZE];
  FormatNumberComma(number, (int64_t)bytes, 1);
  snprintf(message, sizeof(message), "(%sバイト受信)", number);
  SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), message);
  DispReq_Redraw(0);
}
