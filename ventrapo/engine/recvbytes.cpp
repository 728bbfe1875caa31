#include "recvbytes.h"

#include "dispthread.h"
#include "errorcodes.h"
#include "inetsvr.h"
#include "jobfront.h"
#include "threadslot.h"

bool DispMessageFree(void) { return g_DispReq_Redraw.load() == 0; }

void WaitDispMessageFree(void) {
  // A message that no display thread will ever take is free to write over.
  for (int i = 0; i < 500 && !DispMessageFree() && DispReq_DisplayThreadThere(); i++) Sleep(FRONT_POLL_MS);
}

void StartReceiveCount(void) { g_InetRecvBytes = 0; }

int ShowNothingReceivedYet(void) {
  WaitDispMessageFree();
  DispReq_ShowReceivedBytes(0);
  return DispReq_Redraw(1);
}

int FollowDataThreadBytes(void) {
  int result = 0;
  uint64_t shown = 0;
  while (g_ThreadSlots[1].Status != 4) {
    uint64_t now = g_InetRecvBytes.load();
    if (now != shown && DispMessageFree()) {
      shown = now;
      DispReq_ShowReceivedBytes(now);
    }
    // The stop button, or a job command that took the run over after its panel was closed.
    if (DispReq_Clicked(1) || JobFront_Claimed()) {
      result = ERR_RECEIVE_CANCELLED;
      ThreadSlot_RequestStop(1, THREADSLOT_STOP_RUN);
    }
    Sleep(FRONT_POLL_MS);
  }
  return result;
}

void ShowFinalReceivedBytes(void) {
  WaitDispMessageFree();
  DispReq_ShowReceivedBytes(g_InetRecvBytes.load());
}
