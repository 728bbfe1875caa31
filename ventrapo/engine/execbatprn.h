// The front thread of a batch print run: the list, then the four stage threads with the
// progress screen, then the result screen and the detail list. It changes the panel only
// through the display request block.
#pragma once

// 0, -1 no thread, -2 no start signal.
int Make_ThreadExecBatPrn(int slot);
void ThreadProc_ExecBatPrn(void* startWord);
// 0, or the last of 70, 71, 80, 99 that the run met.
int ExecBatPrnMain(int slot);
