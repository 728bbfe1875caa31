// Stopping every thread at the control's release: the workers first, then the display thread;
// whatever does not end in time is ended by force.
#include <stdio.h>
#include <string.h>

#include "debuglog.h"
#include "dispthread.h"
#include "threadslot.h"

namespace {

bool IsAlive(int status) { return status >= 1 && status <= 3; }

}  // namespace

int StopAllThreads(int ms) {
  // Every slot, not only those whose thread lives: a thread that a front thread starts from now
  // on finds its slot asked to stop and does nothing (ThreadSlot_Reset keeps the request). In
  // slot order, so the result stage drains after the stages before it claim nothing more.
  for (int i = 0; i < THREADSLOT_MAX; i++) ThreadSlot_RequestStop(i, THREADSLOT_STOP_RELEASE);
  for (int n = 0; n < 500; n++) {
    bool alive = false;
    for (int i = 0; i < THREADSLOT_MAX; i++) alive = alive || IsAlive(g_ThreadSlots[i].Status);
    if (!alive) break;
    Sleep(20);
  }

  char states[THREADSLOT_MAX * 24];
  states[0] = 0;
  for (int i = 0; i < THREADSLOT_MAX; i++) {
    size_t len = strlen(states);
    snprintf(states + len, sizeof(states) - len, " %d[%d]", i, g_ThreadSlots[i].Status.load());
  }
  DebugLog("スレッド実行状況 %s", states);

  for (int i = 0; i < THREADSLOT_MAX; i++) {
    int status = g_ThreadSlots[i].Status;
    if (status == 0 || status == 4) continue;
    BOOL ok = TerminateThread(g_ThreadSlots[i].hThread, 0);
    DebugLog("thread強制終了 スロット=%d 結果=%s LastErr=%d", i, ok ? "成功" : "失敗",
             (int)GetLastError());
  }

  DebugLog("メインスレッド停止要求");
  g_MainStopReq = 1;
  // A display thread that was started but has not yet got going counts as running too (its
  // handle is set before it runs): the control must not go away under it.
  int n = ms / 20;
  for (;;) {
    if (g_MainThreadRunning == 0 && g_MainThreadHandle.load() == 0) break;
    n--;
    if (n <= 0) break;
    Sleep(20);
  }
  if (g_MainThreadHandle.load() != 0) {
    TerminateThread(g_MainThreadHandle, 0);
    DebugLog("メインスレッド強制停止");
  }
  DebugLog("メインスレッド停止完了");
  ThreadMain_Clear();
  return 0;
}
