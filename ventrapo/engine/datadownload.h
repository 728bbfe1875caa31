// The print data download stage of a batch print run: fetches each made job's print data into
// the print-data store, one job at a time and only while the store has room.
#pragma once

#include "threadslot.h"

// Starts the stage's thread for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadDataDownload(int slot);
void ThreadProc_DataDownload(void* startWord);
// The job loop; ends when no job is left to make or download, or on the slot's stop request.
// Always 0.
int DataDownloadMain(int slot);

// Sub-thread body (its control record's data is a SubThreadData<BatPrnJob>).
void SubThread_DownloadRsi(SubThreadCtl* ctl);
// One download request: 0 (stored, or no reply and the job's RetryFlag set), -9 cancelled
// while waiting to store, 23 the data cannot be held in memory.
int DownloadRsiData(SubThreadCtl* ctl);
