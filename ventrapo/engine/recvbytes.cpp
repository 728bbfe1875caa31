#include "recvbytes.h"

#include <stdio.h>

#include "dispthread.h"
#include "errorcodes.h"
#include "inetsvr.h"
#include "numbertext.h"
#include "sjistext.h"
#include "threadslot.h"

bool DispMessageFree(void) { return g_DispReq_Redraw.load() == 0; }

void WaitDispMessageFree(void) {
  for (int i = 0; i < 500 && !DispMessageFree(); i++) Sleep(FRONT_POLL_MS);
}

void ShowReceivedBytes(uint64_t bytes) {
  char number[64];
  char message[DISP_MESSAGE_SIZE];
  FormatNumberComma(number, (int64_t)bytes, 1);
  snprintf(message, sizeof(message), "(%sバイト受信)", number);
  SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), message);
  DispReq_Redraw(0);
}

int FollowDataThreadBytes(void) {
  int result = 0;
  uint64_t shown = 0;
  while (g_ThreadSlots[1].Status != 4) {
    uint64_t now = g_InetRecvBytes.load();
    if (now != shown && DispMessageFree()) {
      shown = now;
      ShowReceivedBytes(now);
    }
    if (g_Button1Click != 0) {
      result = ERR_RECEIVE_CANCELLED;
      g_ThreadSlots[1].StopRequest = 1;
    }
    Sleep(FRONT_POLL_MS);
  }
  return result;
}

void ShowFinalReceivedBytes(void) {
  WaitDispMessageFree();
  ShowReceivedBytes(g_InetRecvBytes.load());
}
