// The workers' side of the display request block: raise a flag, then wait for the display
// thread to take it. A request not taken in time is left raised: a late display thread still
// carries it out. With no display thread there, nobody ever will: the request fails at once
// rather than hold the worker for ten seconds.
#include "dispthread.h"

#include <stdio.h>

#include "numbertext.h"
#include "sjistext.h"

namespace {

int WaitTaken(std::atomic<int32_t>* flag) {
  for (int i = 0; i < 500; i++) {
    if (*flag == DISPREQ_NONE) return 0;
    if (!DispReq_DisplayThreadThere()) break;
    Sleep(20);
  }
  return *flag == DISPREQ_NONE ? 0 : -1;
}

}  // namespace

// The display thread clears its handle as the last thing it does, after its last pass over the
// requests: a request raised before that pass is carried out, one raised after it fails here.
bool DispReq_DisplayThreadThere(void) { return g_MainThreadHandle.load() != 0; }

int DispReq_ChangeGamen(int mode) {
  g_DispReq_GamenMode = mode;
  g_DispReq_Change = DISPREQ_RAISED;
  return WaitTaken(&g_DispReq_Change) == 0 ? 0 : 70;
}

int DispReq_Redraw(int wait) {
  g_DispReq_Redraw = DISPREQ_RAISED;
  if (!wait) return 0;
  return WaitTaken(&g_DispReq_Redraw) == 0 ? 0 : 71;
}

int DispReq_ClickReset(void) {
  g_ClickReset = DISPREQ_RAISED;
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
