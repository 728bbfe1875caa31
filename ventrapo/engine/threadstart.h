// The starter and thread-procedure family of the worker threads, and the sub-thread body that
// every server request runs in. Each thread module instantiates them for its own functions:
//
//   static std::atomic<int> g_SubThreadTimeOut;
//   int Make_ThreadComi(int slot) { return Make_WorkerThread<ComiMain>(slot, &g_SubThreadTimeOut); }
//   ... ctl.Proc = SubThread_Body<ComiWork>;
#pragma once

#include <atomic>

#include "threadslot.h"

// Polls of 20 ms that a module's sub-threads may run: one hour.
#define SUBTHREAD_TIMEOUT_POLLS 180000

// The word through which a starter hands the slot index to its new thread. It lives on the heap
// because the starter may have given up (and returned) before the thread reads it.
struct ThreadStartWord {
  std::atomic<int> word;
  std::atomic<int> refs;
};

// Reads the slot index and gives the start signal; the thread does not touch the word again.
int ThreadStartWord_Take(ThreadStartWord* w);

// Starter steps for any thread procedure: sets *subThreadTimeOut (when given) to the module's
// time-out, starts `proc` and waits for its start signal. 0, -1 no thread (also once the
// control's release has asked the slot to stop), -2 no start signal.
int StartWorkerThread(int slot, std::atomic<int>* subThreadTimeOut, void (*proc)(void*));

// Thread procedure: start signal, run states around the module's main function. A thread that
// the control's release asked to stop before its main function began does no work: started
// as the release came, it would otherwise run a whole job beside the release.
template <int (*Main)(int)>
void ThreadProc_Worker(void* startWord) {
  int slot = ThreadStartWord_Take(static_cast<ThreadStartWord*>(startWord));
  Sleep(20);
  ThreadSlot_SetStatus(slot, 1);
  ThreadSlot_SetStartTick(slot);
  ThreadSlot_SetStatus(slot, 2);
  if (g_ThreadSlots[slot].StopRequest != THREADSLOT_STOP_RELEASE) Main(slot);
  ThreadSlot_SetStatus(slot, 3);
  ThreadSlot_SetStatus(slot, 4);
}

template <int (*Main)(int)>
int Make_WorkerThread(int slot, std::atomic<int>* subThreadTimeOut) {
  return StartWorkerThread(slot, subThreadTimeOut, &ThreadProc_Worker<Main>);
}

// Sub-thread body: status 1 is the runner's start signal; the work function's answer is the
// record's result.
template <int (*Work)(SubThreadCtl*)>
void SubThread_Body(SubThreadCtl* ctl) {
  SubThreadCtl_SetStatus(ctl, 1);
  Sleep(20);
  ctl->Result = 0;
  SubThreadCtl_SetStartTick(ctl);
  SubThreadCtl_SetStatus(ctl, 2);
  ctl->Result = Work(ctl);
  SubThreadCtl_SetStatus(ctl, 3);
  SubThreadCtl_SetStatus(ctl, 4);
}
