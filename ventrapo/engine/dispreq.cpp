// The workers' side of the display request block: raise a flag, then wait for the display
// thread to take it. A request not taken in time is left raised: a late display thread still
// carries it out. With no display thread there, nobody ever will: the request fails at once
// rather than hold the worker for ten seconds.
//
// A front thread writes the block under the job front's lock and only while its job is the
// panel's: once a later job command has taken its job over, the block is the new job's.
#include "dispthread.h"

#include <stdio.h>

#include "jobfront.h"
#include "numbertext.h"
#include "sjistext.h"

namespace {

typedef std::lock_guard<std::recursive_mutex> JobFrontGuard;

int WaitTaken(std::atomic<int32_t>* flag) {
  for (int i = 0; i < 500; i++) {
    if (*flag == DISPREQ_NONE) return 0;
    if (!DispReq_DisplayThreadThere()) break;
    Sleep(20);
  }
  return *flag == DISPREQ_NONE ? 0 : -1;
}

// Raises `flag` for the calling front thread's job; false when the job is no longer the panel's.
bool Raise(std::atomic<int32_t>* flag) {
  JobFrontGuard guard(JobFront_Lock());
  if (JobFront_Claimed()) return false;
  *flag = DISPREQ_RAISED;
  return true;
}

std::atomic<int32_t>* ClickFlag(int button) {
  if (button == 1) return &g_Button1Click;
  if (button == 2) return &g_Button2Click;
  if (button == 3) return &g_Button3Click;
  return nullptr;
}

}  // namespace

// The display thread clears its handle as the last thing it does, after its last pass over the
// requests: a request raised before that pass is carried out, one raised after it fails here.
bool DispReq_DisplayThreadThere(void) { return g_MainThreadHandle.load() != 0 && !JobFront_Claimed(); }

int DispReq_ChangeGamen(int mode, int keep) {
  {
    JobFrontGuard guard(JobFront_Lock());
    if (JobFront_Claimed()) return 70;
    g_DispReq_GamenMode = mode;
    g_DispReq_ClickKeep = keep;
    g_DispReq_Change = DISPREQ_RAISED;
  }
  return WaitTaken(&g_DispReq_Change) == 0 ? 0 : 70;
}

int DispReq_Redraw(int wait) {
  if (!Raise(&g_DispReq_Redraw)) return wait ? 71 : 0;
  if (!wait) return 0;
  return WaitTaken(&g_DispReq_Redraw) == 0 ? 0 : 71;
}

int DispReq_ClickReset(void) {
  if (!Raise(&g_ClickReset)) return 71;
  return WaitTaken(&g_ClickReset) == 0 ? 0 : 71;
}

void DispReq_SetMessage(const char* text) {
  JobFrontGuard guard(JobFront_Lock());
  if (!JobFront_Claimed()) SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), text);
}

void DispReq_SetProgress(int now, int max) {
  JobFrontGuard guard(JobFront_Lock());
  if (JobFront_Claimed()) return;
  g_ProgressNow = now;
  g_ProgressMax = max;
}

void DispReq_SetSubProgress(int now, int max) {
  JobFrontGuard guard(JobFront_Lock());
  if (JobFront_Claimed()) return;
  g_SubProgressNow = now;
  g_SubProgressMax = max;
}

void DispReq_SetStep(int step) {
  JobFrontGuard guard(JobFront_Lock());
  if (!JobFront_Claimed()) g_GamenStep = step;
}

void DispReq_SetGamenMode(int mode) {
  JobFrontGuard guard(JobFront_Lock());
  if (!JobFront_Claimed()) g_GamenMode = mode;
}

bool DispReq_Clicked(int button) {
  std::atomic<int32_t>* flag = ClickFlag(button);
  if (flag == nullptr || JobFront_Claimed()) return false;
  int32_t taken = DISPCLICK_TAKEN;
  flag->compare_exchange_strong(taken, DISPCLICK_READ);
  return flag->load() != DISPCLICK_NONE;
}

void DispReq_ShowReceivedBytes(uint64_t bytes) {
  char number[64];
  char message[DISP_MESSAGE_SIZE];
  FormatNumberComma(number, (int64_t)bytes, 1);
  snprintf(message, sizeof(message), "(%sバイト受信)", number);
  {
    JobFrontGuard guard(JobFront_Lock());
    if (JobFront_Claimed()) return;
    SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), message);
    g_DispReq_Redraw = DISPREQ_RAISED;
  }
}
