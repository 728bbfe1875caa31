// The print stage of a batch print run: the only thread that prints. It claims the jobs whose
// print data has been downloaded, takes the data out of the print-data store, prints it through
// its own report engine instance and writes each job back with its outcome.
#pragma once

// Starts ThreadProc_DataPrint for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadDataPrint(int slot);
// The thread procedure (argument: the starter's start word).
void ThreadProc_DataPrint(void* startWord);
// The job loop: 0 when it has ended; 99 when there was no report engine (every job that came
// due was then written back failed with 99).
int DataPrintMain(int slot);
