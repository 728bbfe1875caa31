// The display request block: the words through which the worker threads ask the display thread
// (the control's side) to change the status window, and through which it hands them the
// panel's clicks and shows their progress.
#include "dispthread.h"

#include <string.h>

std::atomic<int32_t> g_WorkerDone;
std::atomic<int32_t> g_WorkerDone2;
std::atomic<int32_t> g_Button3Click;
std::atomic<int32_t> g_Button2Click;
std::atomic<int32_t> g_Button1Click;
std::atomic<int32_t> g_ClickReset;
char g_DispMessage[DISP_MESSAGE_SIZE];
std::atomic<int32_t> g_SubProgressNow;
std::atomic<int32_t> g_SubProgressMax;
std::atomic<int32_t> g_ProgressNow;
std::atomic<int32_t> g_ProgressMax;
std::atomic<int32_t> g_DispReq_GamenMode;
std::atomic<int32_t> g_DispReq_ClickKeep;
std::atomic<int32_t> g_DispReq_Change;
std::atomic<int32_t> g_DispReq_Redraw;
std::atomic<int32_t> g_GamenStep;
std::atomic<int32_t> g_GamenMode;

std::atomic<HANDLE> g_MainThreadHandle;
std::atomic<int32_t> g_MainThreadJob;
std::atomic<int> g_MainStopReq;
std::atomic<int32_t> g_MainThreadRunning;

void ClearWorkerClicks(void) {
  g_Button1Click = 0;
  g_Button2Click = 0;
  g_Button3Click = 0;
}

void DispReq_Clear(void) {
  g_WorkerDone = 0;
  g_WorkerDone2 = 0;
  ClearWorkerClicks();
  g_ClickReset = 0;
  memset(g_DispMessage, 0, sizeof(g_DispMessage));
  g_SubProgressNow = 0;
  g_SubProgressMax = 0;
  g_ProgressNow = 0;
  g_ProgressMax = 0;
  g_DispReq_GamenMode = 0;
  g_DispReq_ClickKeep = 0;
  g_DispReq_Change = 0;
  g_DispReq_Redraw = 0;
  g_GamenStep = 0;
  g_GamenMode = 0;
}

void ThreadMain_Clear(void) {
  g_MainThreadHandle = 0;
  g_MainStopReq = 0;
  g_MainThreadRunning = 0;
}
