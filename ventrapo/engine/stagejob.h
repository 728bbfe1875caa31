// What the print data creation and download stages share: the job copy that a request's
// sub-thread works on, the control's polling settings as waits and counts, and the print
// server a job's requests may go to.
#pragma once

#include <atomic>
#include <cstdint>

#include "batprnlist.h"
#include "svrrequest.h"
#include "threadslot.h"
#include "threadstart.h"

// The control's polling settings, kept module-wide by its properties: attempts of the path
// registration and the download, and the seconds between them.
extern std::atomic<int> g_PollingRetryCount;
extern std::atomic<int> g_PollingRetryWaitTime;

// The page may set any value: a count below 0 counts as 0 (still one attempt), and neither
// grows past a bound that the sub-thread's one-hour time-out would cut anyway.
#define STAGE_POLL_COUNT_MAX 1000
#define STAGE_POLL_WAIT_MAX_SEC 3600
int StagePollingCount(void);
int StagePollingWaitSec(void);
int StagePollingWaitMs(void);

// The job copy of one request's sub-thread. A sub-thread that the runner ends by force may
// still write into it until it unwinds, so it lives on the heap and goes with the last of its
// two users (the stage loop and the sub-thread), like the runner's own control record.
struct StageJob {
  BatPrnJob job;
  std::atomic<int> refs;
};

// The job a stage request works on (the control record's data).
inline BatPrnJob* StageJob_Of(SubThreadCtl* ctl) { return &static_cast<StageJob*>(ctl->Data)->job; }

void StageJob_Release(StageJob* sj);

// Gives a request's buffers back on every way out, also when its sub-thread unwinds from a
// forced end (closing twice is harmless).
struct StageRequestClose {
  SvrRequest* rq;
  ~StageRequestClose() { SvrRequest_Close(rq); }
};

// Sub-thread body around a stage request: the body steps of every sub-thread, and the job
// copy given back on every way out, a forced end's unwinding included.
template <int (*Work)(SubThreadCtl*)>
void StageSubThread(SubThreadCtl* ctl) {
  struct Hold {
    StageJob* sj;
    ~Hold() { StageJob_Release(sj); }
  } hold{static_cast<StageJob*>(ctl->Data)};
  SubThread_Body<Work>(ctl);
}

// Runs `proc` (a StageSubThread) in a sub-thread of `slot` on a heap copy of *job. When the
// sub-thread ended by itself (runner result 0 or -9) its copy, with everything the request
// wrote, replaces *job; otherwise *job stays as it was before the run. The work result goes to
// *work (0 when the work did not finish). Returns the runner's result.
int StageJob_Run(int slot, const char* name, SubThreadProc proc, int timeOut, BatPrnJob* job, int* work);

// The print server that a job's request may be sent to: `prnSvrName` itself, or "" (the
// ComServer host) when it would move the request of an HTTPS ComServer to plain HTTP.
const char* StagePrintServer(int slot, const char* prnSvrName);
