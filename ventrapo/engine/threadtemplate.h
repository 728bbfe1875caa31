// The model every stage thread module follows: a starter, a thread procedure, a job loop that
// claims jobs one by one, runs a sub-thread for each and writes the job back, and a test
// sub-thread that only counts and logs. Nothing of the control starts it.
#pragma once

#include "threadslot.h"

// Starts the module's thread for `slot`: 0, -1 no thread, -2 no start signal.
int Make_ThreadTemplate(int slot);
void ThreadProc_Template(void* startWord);
// The job loop; ends when no job is due for print data, or on the slot's stop request. Always 0.
int TemplateMain(int slot);
// One "Template" sub-thread without job data; the runner's result.
int RunTemplateSubThread(int slot);

// Sub-thread body; its work is TemplateTestLoop.
void SubThread_Template(SubThreadCtl* ctl);
// Counts and logs for about 103 s (101 lines, one every 51 polls of 20 ms): 0, or -9 as soon as
// the runner asks it to cancel.
int TemplateTestLoop(SubThreadCtl* ctl);
// The empty work of a module whose sub-thread has nothing to do: 0.
int TemplateWork(void);
