// The sub-thread runner: one server request in a thread of its own, under a time-out, the owner's
// stop request and a forced end.
#include <unistd.h>

#include <cstring>

#include "debuglog.h"
#include "threadslot.h"

namespace {

const int POLL_MS = 20;
const int START_POLLS = 500;
const int GRACE_POLLS = 500;
// Real milliseconds that a runner whose own thread is ended by force waits for its sub-thread's
// start signal.
const int START_SIGNAL_REAL_MS = 2000;

// The record the sub-thread works on. The runner may give up on the sub-thread (and the caller's
// frame may be gone) while it still runs until its next wait, so the record lives on the heap
// and goes with the last of its two users.
struct SharedCtl {
  SubThreadCtl ctl;
  std::atomic<int> refs;
};

void Release(SharedCtl* sh) {
  if (sh->refs.fetch_sub(1) == 1) delete sh;
}

struct SharedRef {
  SharedCtl* sh;
  ~SharedRef() { Release(sh); }
};

void CopyCtl(SubThreadCtl* dst, const SubThreadCtl* src) {
  dst->hThread = src->hThread;
  dst->Status = src->Status.load();
  dst->Cancel = src->Cancel.load();
  dst->Result = src->Result.load();
  dst->StartTick = src->StartTick.load();
  dst->AliveTick = src->AliveTick.load();
  dst->Proc = src->Proc;
  dst->TimeOut = src->TimeOut;
  memcpy(dst->Name, src->Name, sizeof(dst->Name));
  dst->Name[sizeof(dst->Name) - 1] = 0;
  dst->OwnerSlot = src->OwnerSlot;
  dst->Data = src->Data;
  dst->OutValue = src->OutValue.load();
  dst->OutPtr = src->OutPtr.load();
  dst->CancelingStop = src->CancelingStop;
}

void SubThreadEntry(void* arg) {
  SharedRef ref{static_cast<SharedCtl*>(arg)};  // given back also when the thread is killed
  ref.sh->ctl.Proc(&ref.sh->ctl);
}

// The sub-thread's handle as the runner holds it (the thread closes it as it ends). When the
// runner's own thread is ended by force, it unwinds from the runner's next wait: the sub-thread
// is then ended by force too, so that it gives back its request and data at once rather than
// run on with nobody left to read what it does.
struct ThreadHandle {
  HANDLE h;
  const char* name;
  const std::atomic<int32_t>* status;  // the sub-thread's record status
  bool left = false;                   // the runner left by a return

  ~ThreadHandle() {
    if (!left) EndWithTheRunner();
  }

  void EndWithTheRunner() {
    // A sub-thread ended before it gets going never runs its body, so it would never give back
    // the shares it was started with: it is ended only once its start signal shows that it
    // holds them. One that gives none in time is left to end by itself. (The layer's waits
    // return at once on a thread that unwinds from its forced end: these are real ones.)
    for (int i = 0; i < START_SIGNAL_REAL_MS && status->load() == 0; i++)
      usleep(1000);
    DWORD code = 0;
    if (status->load() != 0 && GetExitCodeThread(h, &code) && code == STILL_ACTIVE) {
      DebugLog("%sサブスレッド強制終了", name);
      TerminateThread(h, 0);
    }
  }
};

}  // namespace

int SubThreadCtl_Clear(SubThreadCtl* ctl) {
  ctl->hThread = NULL;
  ctl->Status = 0;
  ctl->Cancel = 0;
  ctl->Result = 0;
  ctl->StartTick = 0;
  ctl->AliveTick = 0;
  ctl->Proc = NULL;
  ctl->TimeOut = 0;
  memset(ctl->Name, 0, sizeof(ctl->Name));
  ctl->OwnerSlot = 0;
  ctl->Data = NULL;
  ctl->OutValue = 0;
  ctl->OutPtr = NULL;
  ctl->CancelingStop = 0;
  return 0;
}

int SubThreadCtl_SetHandle(SubThreadCtl* ctl, HANDLE h) {
  ctl->hThread = h;
  return 0;
}

int SubThreadCtl_SetStatus(SubThreadCtl* ctl, int status) {
  ctl->Status = status;
  return 0;
}

int SubThreadCtl_SetStartTick(SubThreadCtl* ctl) {
  ctl->StartTick = GetTickCount();
  return 0;
}

int SubThreadCtl_SetAliveTick(SubThreadCtl* ctl) {
  ctl->AliveTick = GetTickCount();
  return 0;
}

int SubThreadCtl_GetCancel(SubThreadCtl* ctl, int* cancel) {
  // A work function that reads a raised cancel gives up on its work: the runner then tells
  // the caller that the run was cut short.
  // The answer is what the exchange found, not a second read: a cancel raised between the two
  // would be given up on unmarked, and the runner would then take the cut-short work's answer
  // for the work's own.
  int32_t found = SUBTHREAD_CANCEL_RAISED;
  if (ctl->Cancel.compare_exchange_strong(found, SUBTHREAD_CANCEL_SEEN)) found = SUBTHREAD_CANCEL_SEEN;
  *cancel = found != SUBTHREAD_CANCEL_NONE;
  return 0;
}

int RunSubThread(int owner, SubThreadCtl* ctl) {
  char name[64];
  memcpy(name, ctl->Name, sizeof(name));
  name[sizeof(name) - 1] = 0;
  DebugLog("%sサブスレッド作成", name);
  if (ctl->Proc == NULL) return -1;

  SharedCtl* sh = new SharedCtl;
  CopyCtl(&sh->ctl, ctl);
  sh->refs = 2;
  SharedRef mine{sh};
  SubThreadCtl* run = &sh->ctl;

  uintptr_t t = _beginthread(SubThreadEntry, 0, sh);
  if (t == (uintptr_t)-1) {
    sh->refs--;  // the thread's reference was never taken
    return -1;
  }
  ThreadHandle th{(HANDLE)t, name, &run->Status};

  int polls = 0;
  for (;;) {
    Sleep(POLL_MS);
    if (run->Status != 0) break;
    if (++polls >= START_POLLS) {
      TerminateThread(th.h, 0);
      th.left = true;
      return -2;
    }
  }
  run->hThread = th.h;
  DebugLog("%sサブスレッド実行開始", name);

  const int cancelingStop = run->CancelingStop > 0 ? run->CancelingStop : THREADSLOT_STOP_RUN;
  int res = 0;
  int countdown = run->TimeOut;
  bool cancelled = false;
  int grace = 0;
  for (;;) {
    if (run->Status == 4) break;
    if (countdown > 0) countdown--;
    if (countdown <= 0 && !cancelled) {
      DebugLog("%sサブスレッド実行時間 タイムアウト", name);
      run->Cancel = SUBTHREAD_CANCEL_RAISED;
      cancelled = true;
      grace = GRACE_POLLS;
    }
    ThreadSlot_SetAliveTick(owner);
    int stop = 0;
    ThreadSlot_GetStopRequest(owner, &stop);
    if (stop >= cancelingStop && !cancelled) {
      run->Cancel = SUBTHREAD_CANCEL_RAISED;
      cancelled = true;
      grace = GRACE_POLLS;
    }
    if (grace > 0) grace--;
    if (cancelled && grace == 0) {
      DWORD code = 0;
      if (GetExitCodeThread(th.h, &code) && code == STILL_ACTIVE) {
        DebugLog("%sサブスレッド強制終了", name);
        TerminateThread(th.h, 0);
      }
      res = -10;
      break;
    }
    Sleep(POLL_MS);
  }
  // A sub-thread that ended by itself after the cancel is only interrupted when its work gave
  // up on the cancel. One whose work was done (a request whose reply had come, say) keeps its
  // work's answer: turning a report that the service accepted into an interruption would
  // invite printing the document again.
  if (res == 0 && cancelled && run->Cancel == SUBTHREAD_CANCEL_SEEN) res = -9;
  DebugLog("%sサブスレッド実行終了 res=%d エラーコード=%d", name, res, (int)run->Result);

  // The caller reads the outcome from its own record.
  CopyCtl(ctl, run);
  ctl->hThread = NULL;
  th.left = true;
  return res;
}
