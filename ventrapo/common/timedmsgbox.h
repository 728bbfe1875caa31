// Message boxes that close themselves after a time-out with a given answer.
#pragma once

#include <atomic>
#include <stdint.h>

#include "windows.h"
#include "winwindow.h"

extern std::atomic<int> g_MsgBoxStop;     // 1: every timed box closes at once
extern std::atomic<int> g_MsgBoxThreads;  // running time-out and box threads

struct MBTimer {
  DWORD threadId;  // the thread that shows the box
  DWORD timeout;   // milliseconds
  int32_t commandId;
};

struct MsgParam {
  HWND owner;
  char text[255];
  char caption[63];
  UINT type;
  DWORD timeout;
  int32_t commandId;
};

void MsgBoxTimer_Init(void);
// Closes every timed box; 0 when all their threads ended, 1 when some still ran after about 10 s.
int MsgBoxTimer_StopAll(void);
// Shows the box on the calling thread; after `timeout` ms without an answer (t / 20 + 1 waits
// of 20 ms) the box gets the command `commandId` as its answer. The box's answer.
int TimedMessageBox(HWND owner, const char* text, const char* caption, UINT type, DWORD timeout,
                    int32_t commandId);
// The same on a thread of its own, without waiting: 0, or 1 when the thread could not start.
// The text is kept up to 254 bytes, the caption up to 62.
int TimedMessageBoxAsync(HWND owner, const char* text, const char* caption, UINT type, DWORD timeout,
                         int32_t commandId);
BOOL MsgBoxCloseProc(HWND hwnd, LPARAM timer);
