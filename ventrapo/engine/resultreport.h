// The print result report: the last stage of a batch print run (slot 5). It reports every job
// that has been printed or has failed to the service, with its print status and page count, as
// soon as the job is due, and ends once every job has been taken for reporting. On its slot's
// stop request it still reports every job whose printing has ended, also those that the other
// stages finish after the stop, and ends then; each report runs under its own time-out, and only
// the control's release cancels it. The log names each job left without its report heard.
#pragma once

#include <atomic>

#include "threadslot.h"

// Polls of 20 ms that a result request's sub-thread may run; set by the starter.
extern std::atomic<int> g_SubThreadTimeOut_Comi;

// Starts the result stage for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadComi(int slot);
void ThreadProc_Comi(void* startWord);
// The job loop; 0.
int ComiMain(int slot);
void SubThread_SendResult(SubThreadCtl* ctl);
// One result request for the job copy the record carries: 0 (the job's ErrCode tells a refused
// or unreadable reply: 60, 61, 63), or -2 when no reply came.
int SendPrintResult(SubThreadCtl* ctl);
