// The job front: the number and phase of the job that the last job command taken started, and
// the front threads' side of it.
#include "jobfront.h"

#include "dispthread.h"
#include "errorcodes.h"
#include "testhold.h"
#include "threadslot.h"

std::atomic<int32_t> g_JobFront{JOBFRONT_NONE};
std::atomic<int32_t> g_FrontThreads{0};

namespace {

const int kPollMs = 20;
const int kPolls = 500;

// The job handed to the front thread started in each slot.
std::atomic<int32_t> g_SlotJob[THREADSLOT_MAX];
// The job the calling front thread works for; 0 on every other thread.
thread_local int32_t t_Job = 0;

int32_t Word(int32_t job, int32_t phase) { return job * 4 + phase; }
int32_t JobOf(int32_t word) { return word / 4; }
int32_t PhaseOf(int32_t word) { return word % 4; }

bool Alive(int slot) {
  int32_t status = g_ThreadSlots[slot].Status;
  return status >= 1 && status <= 3;
}

bool OwnStopRequest(int slot) {
  int stop = 0;
  ThreadSlot_GetStopRequest(slot, &stop);
  return stop != 0;
}

// The calling front thread's job is the current one and in `phase`: moves it to `to`.
bool MoveOwn(int32_t phase, int32_t to) {
  int32_t word = Word(t_Job, phase);
  return t_Job != 0 && g_JobFront.compare_exchange_strong(word, Word(t_Job, to));
}

}  // namespace

std::recursive_mutex& JobFront_Lock(void) {
  static std::recursive_mutex lock;
  return lock;
}

void JobFront_Clear(void) {
  g_JobFront = JOBFRONT_NONE;
  g_FrontThreads = 0;
  for (int slot = 0; slot < THREADSLOT_MAX; slot++) g_SlotJob[slot] = 0;
}

int JobFront_Current(void) { return JobOf(g_JobFront.load()); }

int JobFront_Take(bool panelGone) {
  int32_t job;
  bool claimed;
  {
    std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
    int32_t word = g_JobFront;
    int32_t phase = PhaseOf(word);
    if (phase == JOBFRONT_WORKING && !panelGone) return 0;
    claimed = phase == JOBFRONT_LASTSCREEN;
    job = JobOf(word) + 1;
    g_JobFront = Word(job, JOBFRONT_WORKING);
  }
  // A front thread on its last screen sees the claim at its next check, 20 ms at most, and
  // ends: the new job can then have the job's own slots.
  for (int i = 0; claimed && i < kPolls && g_FrontThreads.load() != 0; i++) Sleep(kPollMs);
  g_FrontThreads++;
  return job;
}

int JobFront_Slot(int kindSlot) {
  if (g_FrontThreads.load() <= 1 && !Alive(kindSlot)) return kindSlot;
  for (int slot = 7; slot < THREADSLOT_MAX; slot++)
    if (!Alive(slot)) return slot;
  return -1;
}

void JobFront_Hand(int slot, int job) {
  if (ThreadSlot_CheckIndex(slot) == 0) g_SlotJob[slot] = job;
}

void JobFront_NotStarted(int job) {
  std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
  int32_t working = Word(job, JOBFRONT_WORKING);
  g_JobFront.compare_exchange_strong(working, Word(job, JOBFRONT_NONE));
  g_FrontThreads--;
}

int JobFront_Begin(int slot, const int* jobSlots, int count) {
  if (ThreadSlot_CheckIndex(slot) != 0) return 99;
  t_Job = g_SlotJob[slot].exchange(0);
  if (t_Job == 0) return 0;
  // The earlier job stops (it was taken over) and drains. This job's panel shows meanwhile and
  // answers as any run's: its close button and its stop button end the job before it starts,
  // and so do the control's release and a later command (after the panel was closed).
  while (g_FrontThreads.load() > 1) {
    if (JobFront_Claimed() || OwnStopRequest(slot) || !DispReq_DisplayThreadThere()) return 99;
    if (DispReq_Clicked(1)) {
      JobFront_EndRun();
      return ERR_RECEIVE_CANCELLED;
    }
    Sleep(kPollMs);
  }
  TestHold_At(TESTHOLD_JOB_START);
  for (int i = 0; i < count; i++)
    if (jobSlots[i] != slot) ThreadSlot_CopySettingsFrom(slot, jobSlots[i]);
  return 0;
}

void JobFront_OnLastScreen(void) { MoveOwn(JOBFRONT_WORKING, JOBFRONT_LASTSCREEN); }

bool JobFront_Claimed(void) { return t_Job != 0 && JobOf(g_JobFront.load()) != t_Job; }

void JobFront_EndRun(void) {
  std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
  // A front thread that no job command started ends its run as the display thread expects.
  if (t_Job == 0 || MoveOwn(JOBFRONT_WORKING, JOBFRONT_NONE) || MoveOwn(JOBFRONT_LASTSCREEN, JOBFRONT_NONE))
    g_WorkerDone = 1;
}

void JobFront_Ended(void) {
  if (t_Job == 0) return;
  std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
  MoveOwn(JOBFRONT_WORKING, JOBFRONT_NONE);
  MoveOwn(JOBFRONT_LASTSCREEN, JOBFRONT_NONE);
  g_FrontThreads--;
  t_Job = 0;
}
