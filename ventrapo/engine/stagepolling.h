// The control's polling settings as the print data creation and download stages use them: the
// attempts of a request and the wait between them.
#pragma once

#include <atomic>

// The polling settings, module-wide and written by the control's properties: attempts of the
// path registration and the download, and the seconds between them.
extern std::atomic<int> g_PollingRetryCount;
extern std::atomic<int> g_PollingRetryWaitTime;

// The page may set any value: a count below 0 counts as 0 (still one attempt), and neither
// grows past a bound that the sub-thread's one-hour time-out would cut anyway.
#define STAGE_POLL_COUNT_MAX 1000
#define STAGE_POLL_WAIT_MAX_SEC 3600
int StagePollingCount(void);
int StagePollingWaitSec(void);
int StagePollingWaitMs(void);
