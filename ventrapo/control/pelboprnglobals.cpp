/*
 * Defines the module-wide atomics; each starts at zero until set.
 */
#include "pelboprnglobals.h"

std::atomic<int> g_PollingRetryCount{0};
std::atomic<int> g_PollingRetryWaitTime{0};
std::atomic<int> g_MainStopReq{0};
