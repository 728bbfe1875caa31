// What a sub-thread works on (a job copy, a request body, out values), shared on the heap by the
// thread that runs it and the sub-thread itself. A sub-thread that the runner has given up on
// may still write until it unwinds at its next wait, after its caller has gone on; so the data
// goes with the last of its two users, as the runner's own control record does.
//
//   void SubThread_Send(SubThreadCtl* ctl) { SubThread_BodyShared<BatPrnJob, SendJob>(ctl); }
//   int r = SubThreadData_RunCopy(slot, "Name", SubThread_Send, timeOut, &job, &work);
//
// or, for data that is not copied back:
//
//   auto* data = new SubThreadData<MyWork>;        // two shares: mine and the sub-thread's
//   int r = SubThreadData_Run(slot, "Name", SubThread_Mine, timeOut, data, &work);
//   SubThreadData_Done(data, r);                   // after reading what the sub-thread left
#pragma once

#include <atomic>

#include "sjistext.h"
#include "threadstart.h"

template <class T>
struct SubThreadData {
  T value{};
  std::atomic<int> refs{2};

  void Release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

// The data of a sub-thread's record (set by the caller before the run).
template <class T>
T* SubThreadData_Of(SubThreadCtl* ctl) {
  return &static_cast<SubThreadData<T>*>(ctl->Data)->value;
}

// The sub-thread body around Work, holding the sub-thread's share from its first instruction
// (there is no wait before it, so a forced end cannot come first) until it unwinds.
template <class T, int (*Work)(SubThreadCtl*)>
void SubThread_BodyShared(SubThreadCtl* ctl) {
  struct Share {
    SubThreadData<T>* d;
    ~Share() { d->Release(); }
  } share{static_cast<SubThreadData<T>*>(ctl->Data)};
  SubThread_Body<Work>(ctl);
}

// The caller gives up its share after the run; with no thread made (-1) the sub-thread's share
// was never taken and goes too. A thread that gave no start signal (-2) may or may not have
// taken its share, so that one is left behind rather than freed under it.
template <class T>
void SubThreadData_Done(SubThreadData<T>* d, int runnerResult) {
  if (runnerResult == -1) d->refs--;  // the caller's share is still held: never the last
  d->Release();
}

// Runs the caller's record `ctl`, whose data is `d` and whose procedure a SubThread_BodyShared
// over T. Returns the runner's result; the caller still holds its share (SubThreadData_Done).
// When the calling thread is ended by force it unwinds from inside the runner, past the
// caller's SubThreadData_Done: its share goes here then (the runner has ended the sub-thread,
// which gave up its own on the way out).
template <class T>
int SubThreadData_RunRecord(int slot, SubThreadCtl* ctl, SubThreadData<T>* d) {
  struct CallerShare {
    SubThreadData<T>* d;
    bool returned;
    ~CallerShare() {
      if (!returned) d->Release();
    }
  } share{d, false};
  ctl->Data = d;
  int r = RunSubThread(slot, ctl);
  share.returned = true;
  return r;
}

// Runs `proc` (a SubThread_BodyShared over T) on `d` in a sub-thread of `slot` under `name` and
// the module's time-out; `cancelingStop` is the record's CancelingStop. *work is the work
// function's answer when the sub-thread ended by itself (runner result 0, or -9 when it ended
// on a cancel request before its forced end), else 0. Returns the runner's result. The caller
// still holds its share (SubThreadData_Done).
template <class T>
int SubThreadData_Run(int slot, const char* name, SubThreadProc proc, int timeOut, SubThreadData<T>* d,
                      int* work, int cancelingStop = THREADSLOT_STOP_RUN) {
  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  ctl.Proc = proc;
  ctl.TimeOut = timeOut;
  SjisCopyBounded(ctl.Name, sizeof(ctl.Name), name);
  ctl.OwnerSlot = slot;
  ctl.CancelingStop = cancelingStop;
  int r = SubThreadData_RunRecord(slot, &ctl, d);
  *work = (r == 0 || r == -9) ? (int)ctl.Result : 0;
  return r;
}

// SubThreadData_Run on a heap copy of *value. When the sub-thread ended by itself (0 or -9) it
// wrote everything before its end state, and its copy replaces *value; otherwise *value stays
// as it was before the run.
template <class T>
int SubThreadData_RunCopy(int slot, const char* name, SubThreadProc proc, int timeOut, T* value, int* work,
                          int cancelingStop = THREADSLOT_STOP_RUN) {
  auto* d = new SubThreadData<T>;
  d->value = *value;
  int r = SubThreadData_Run(slot, name, proc, timeOut, d, work, cancelingStop);
  if (r == 0 || r == -9) *value = d->value;
  SubThreadData_Done(d, r);
  return r;
}
