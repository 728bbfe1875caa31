// The batch print list request: the first step of a batch print run. The list thread (slot 1)
// asks the service for the documents queued under the page's JobID and turns the reply into the
// job list, one BatPrnJob per document; its result is left in the slot for the front thread.
#pragma once

#include <atomic>

#include "exstr.h"
#include "threadslot.h"

// The data of the list request's sub-thread: the request body.
struct ListWork {
  ExStr body;
};

// Polls of 20 ms that the list request's sub-thread may run; set by the starter.
extern std::atomic<int> g_SubThreadTimeOut_GetBatPrnList;

// Starts the list thread for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadGetBatPrnList(int slot);
void ThreadProc_GetBatPrnList(void* startWord);
// Runs the request in a sub-thread and leaves its result in the slot: the request's own result,
// or the runner's code when the request did not finish (the list is then emptied). Returns the
// runner's answer.
int GetBatPrnListMain(int slot);
void SubThread_GetBatPrnList(SubThreadCtl* ctl);
// Up to three tries, one second apart; fills the job list when the service answers status 0.
// 0, -1, -2, 21, 23, 130, 131, 132, 177 or the service's own status.
int RequestBatPrnList(SubThreadCtl* ctl);
