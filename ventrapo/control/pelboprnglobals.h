// Module-wide variables of the control, shared by every instance in the process.
#pragma once

#include <atomic>

extern std::atomic<int> g_PollingRetryCount;     // polling attempts of print data registration and download
extern std::atomic<int> g_PollingRetryWaitTime;  // seconds between them
// Stop request of the display thread: set by the GamenMode put, read by the display thread.
extern std::atomic<int> g_MainStopReq;
