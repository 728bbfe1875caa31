// Request set-up from a thread slot: the HTTP client's defaults with the time-out and retries
// that the control handed to the slot. It sits with the slots so that the common module needs
// nothing of the engine.
#include "inetsvr.h"
#include "threadslot.h"

int InitInetSvrParamFromSlot(InetSvrParam* EIP, int slot) {
  InitInetSvrParam(EIP);
  // Callers pass their own slot (0-6); another index keeps the defaults instead of reading
  // outside the table.
  if (ThreadSlot_CheckIndex(slot) != 0) return 0;
  EIP->ConnectTimeOut = g_ThreadSlots[slot].ConnectTimeOut;
  EIP->RetryCount = g_ThreadSlots[slot].Error_RetryCount;
  EIP->RetryWaitTime = g_ThreadSlots[slot].Error_RetryWaitTime;
  return 0;
}
