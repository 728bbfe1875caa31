// Posted messages of the user facility: one queue per thread, holding the messages posted to the
// windows that thread created. Nothing waits in a message loop here: a thread takes its
// messages with PeekMessageA when it chooses to, and a modal message box takes its own.
#pragma once

#include "wintypes.h"
#include "winwindow.h"

#define ERROR_INVALID_WINDOW_HANDLE 1400L

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// Queues the message for the thread that created the window; FALSE for a window that is gone.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The calling thread's first queued message for `hwnd` (null: any of its windows) within
// [first, last] (both 0: any). Messages of windows destroyed since they were posted are dropped.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
// There are no keyboard messages to translate: FALSE.
BOOL TranslateMessage(const MSG* msg);
// Sends the message to its window's procedure on the calling thread.
LRESULT DispatchMessageA(const MSG* msg);

// The thread that created the window; the process id is always this process's.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id);
// Copies at most max - 1 bytes of the class name and a terminator; 0 for a window that is gone.
int GetClassNameA(HWND hwnd, LPSTR name, int max);
