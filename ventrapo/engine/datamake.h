// The print data creation stage of a batch print run: asks the service to make each job's
// print data and, when the reply does not name the data file yet, polls the path registration
// until the service has it.
#pragma once

#include "threadslot.h"

// Starts the stage's thread for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadDataMake(int slot);
void ThreadProc_DataMake(void* startWord);
// The job loop; ends when no job is left to make, or on the slot's stop request. Always 0.
int DataMakeMain(int slot);

// Sub-thread bodies (their control record's data is a SubThreadData<BatPrnJob>).
void SubThread_MakeRsi(SubThreadCtl* ctl);
void SubThread_RegisterRsiPath(SubThreadCtl* ctl);
// The print data creation request: 0, 172 no reply, 173, 174 or 20 from the reply's status, 180
// a data file path too long for the job (never cut: the job fails with it).
int RequestRsiMake(SubThreadCtl* ctl);
// One path registration request: 0, or -2 no reply. Sets the job's RetryFlag while the
// service is not ready yet.
int RegisterRsiFilePath(SubThreadCtl* ctl);
