// Finding running processes by the file name of their program, their top-level windows, and
// the account that owns a process.
#pragma once

#include "windows.h"
#include "winwindow.h"

struct ProcEntry {
  DWORD id;
  char name[264];  // the program's file name with extension, zero-terminated
};

extern HMODULE g_hEnumLib;  // the module of the process walk, set by InitProcessEnum
extern HMODULE g_hVdmLib;   // the 16-bit task helper: there is none here, it stays null
extern const char* g_ProcName;
extern int g_ProcCount;
extern DWORD g_ProcFoundId;
extern ProcEntry* g_ProcList;
extern HWND g_FoundWindow;

// -1 when the system's version cannot be read, else 0.
int InitProcessEnum(void);
int TermProcessEnum(void);
// Search mode (`list` null, or *list null): *count 1 and *id the last process whose program
// name equals `name` without regard to case, else 0 and 0. List mode (*list a block from
// MemAlloc): one ProcEntry per process appended from the start of the block, which is enlarged
// with MemRealloc; *count the entries. 0 done (nothing found while InitProcessEnum has not run);
// 1 version unreadable; 2 no process snapshot; 3 unsupported version; 4 list mode ran out of
// memory (the list holds the entries made so far).
int ScanProcesses(const char* name, int* count, DWORD* id, ProcEntry** list);
// The walk's step for one process; a task handle other than 0 (a 16-bit task) is ignored.
int MyProcessEnumerator(DWORD id, WORD task16, const char* path, LPARAM user);
int IsProcessRunning(const char* name);
HWND FindProcessWindow(const char* name);
HWND FindProcessWindowEx(const char* name, DWORD* id);
HWND FindWindowOfProcess(DWORD id);
BOOL FindWindowProc(HWND hwnd, LPARAM id);
// The account name of the process's owner into `name` (at least 261 bytes), its length into
// `length`; empty and 0 when the process or its account cannot be had. Always 0.
int GetProcID_UserName(DWORD id, char* name, int* length);
