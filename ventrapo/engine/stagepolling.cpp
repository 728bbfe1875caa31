// The polling settings as bounded waits and counts.
#include "stagepolling.h"

// Written by the control's properties, read by the stages when they poll.
std::atomic<int> g_PollingRetryCount{0};
std::atomic<int> g_PollingRetryWaitTime{0};

namespace {

int Clamp(long long v, long long lo, long long hi) { return (int)(v < lo ? lo : (v > hi ? hi : v)); }

}  // namespace

int StagePollingCount(void) { return Clamp(g_PollingRetryCount.load(), 0, STAGE_POLL_COUNT_MAX); }

int StagePollingWaitSec(void) { return Clamp(g_PollingRetryWaitTime.load(), 0, STAGE_POLL_WAIT_MAX_SEC); }

int StagePollingWaitMs(void) { return (int)((long long)StagePollingWaitSec() * 1000); }
