// What a sub-thread works on (a job copy, a request body, out values), shared on the heap by the
// thread that runs it and the sub-thread itself. A sub-thread that the runner has given up on
// may still write until it unwinds at its next wait, after its caller has gone on; so the data
// goes with the last of its two users, as the runner's own control record does.
//
//   auto* work = new SubThreadData<MyWork>;        // two shares: mine and the sub-thread's
//   ctl.Proc = SubThread_BodyShared<MyWork, MyRequest>;
//   ctl.Data = work;
//   int r = RunSubThread(slot, &ctl);
//   SubThreadData_Done(work, r);                   // after reading what the sub-thread left
#pragma once

#include <atomic>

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
  if (runnerResult == -1) d->Release();
  d->Release();
}
