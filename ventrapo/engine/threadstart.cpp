// The starter of the worker threads: start, then wait for the thread's start signal.
#include "threadstart.h"

namespace {

const int POLL_MS = 20;
const int START_POLLS = 500;

void Release(ThreadStartWord* w) {
  if (w->refs.fetch_sub(1) == 1) delete w;
}

}  // namespace

int ThreadStartWord_Take(ThreadStartWord* w) {
  int slot = w->word.load();
  w->word.fetch_add(1);
  Release(w);
  return slot;
}

int StartWorkerThread(int slot, std::atomic<int>* subThreadTimeOut, void (*proc)(void*)) {
  if (subThreadTimeOut) *subThreadTimeOut = SUBTHREAD_TIMEOUT_POLLS;
  // Once the control is being released nothing starts (the release asks every slot to stop).
  if (ThreadSlot_CheckIndex(slot) != 0 || g_ThreadSlots[slot].StopRequest == THREADSLOT_STOP_RELEASE) return -1;

  ThreadStartWord* w = new ThreadStartWord;
  w->word = slot;
  w->refs = 2;
  int copy = slot;
  struct Mine {
    ThreadStartWord* w;
    ~Mine() { Release(w); }
  } mine{w};

  uintptr_t t = _beginthread(proc, 0, w);
  if (t == (uintptr_t)-1) {
    w->refs--;  // the thread's reference was never taken
    return -1;
  }
  HANDLE h = (HANDLE)t;

  int polls = 0;
  while (w->word.load() == copy) {
    if (polls >= START_POLLS) {
      TerminateThread(h, 0);  // the handle is the thread's: it goes with the thread
      return -2;
    }
    Sleep(POLL_MS);
    polls++;
  }
  ThreadSlot_SetHandle(slot, h);
  // The thread marks itself started only after a 20 ms sleep: until then a stop of every
  // thread (the control's release) would take the slot for idle, and the thread would run on
  // beside the next control. Marked here, it is stopped and waited for like any other.
  int32_t idle = 0;
  g_ThreadSlots[slot].Status.compare_exchange_strong(idle, 1);
  return 0;
}
