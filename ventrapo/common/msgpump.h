// One step of the calling thread's message loop.
#pragma once

// 0 when the thread's queue held no message; else what the window's procedure answered.
long PumpMessage(void);
