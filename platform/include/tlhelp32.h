// Process snapshots of the kernel facility: every process of the machine with its id and the
// file name of its program.
#pragma once

#include "winbase.h"
#include "wintypes.h"

#define TH32CS_SNAPPROCESS 0x00000002u

typedef struct tagPROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  CHAR szExeFile[MAX_PATH];
} PROCESSENTRY32, *LPPROCESSENTRY32;

// A snapshot taken from /proc. A process's name is the file name of its program (the target
// of its executable link), else the first word of its command line, else its kernel name;
// processes that end while the snapshot is taken are left out. Only TH32CS_SNAPPROCESS.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id);
// dwSize must be the structure's size. FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);
