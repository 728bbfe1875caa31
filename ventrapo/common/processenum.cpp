// The process walk and the window search.
//
// The walk runs over the system's process snapshot. There are no 16-bit tasks here, so the
// helper for them is never loaded and the walk does without it: such tasks are simply never
// found. Windows are the process's own: a process id other than this one owns none.
#include "processenum.h"

#include <cstring>

#include "memtrack.h"
#include "pathutil.h"
#include "sjistext.h"
#include "tlhelp32.h"
#include "winmessage.h"
#include "winprocess.h"

// Non-null only after InitProcessEnum has run on a version that has the snapshot walk. While it is
// null, ScanProcesses walks nothing and returns 0 with a count of 0.
HMODULE g_hEnumLib;
HMODULE g_hVdmLib;
// These globals hold the state of one scan, from the start of ScanProcesses to its end, and
// MyProcessEnumerator reads and writes them for each process. So only one scan may run at a time.
const char* g_ProcName;
int g_ProcCount;
DWORD g_ProcFoundId;
ProcEntry* g_ProcList;
HWND g_FoundWindow;

namespace {

// Each scan chooses the mode from whether *list is non-null. g_ListFailed is set when the list
// cannot grow, and ScanProcesses turns it into result 4.
bool g_ListMode;
bool g_ListFailed;

// GetVersionExA needs the structure's size filled in before the call.
bool ReadVersion(OSVERSIONINFOA* v) {
  memset(v, 0, sizeof *v);
  v->dwOSVersionInfoSize = sizeof *v;
  return GetVersionExA(v) != FALSE;
}

// The 9x family, or NT 5 and later. For example, NT 4 has major version 4, so this is false and
// ScanProcesses returns 3.
bool WalkSupported(const OSVERSIONINFOA& v) {
  return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
         (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5);
}

}  // namespace

int InitProcessEnum(void) {
  g_hEnumLib = nullptr;
  g_hVdmLib = nullptr;
  OSVERSIONINFOA v;
  if (!ReadVersion(&v)) return -1;
  // This only records the module that holds the snapshot function; nothing is loaded, so
  // TermProcessEnum has nothing to free.
  if (WalkSupported(v)) g_hEnumLib = plat::ModuleOfAddress(reinterpret_cast<const void*>(&CreateToolhelp32Snapshot));
  return 0;
}

int TermProcessEnum(void) {
  OSVERSIONINFOA v;
  if (!ReadVersion(&v)) return -1;
  // The walk's module is part of the running program: there is nothing to unload.
  g_hEnumLib = nullptr;
  g_hVdmLib = nullptr;
  return 0;
}

// Returns 1 to go on with the walk and 0 to stop it. The name is the program's file name plus
// extension, cut by whole characters to fit ProcEntry::name. For example, "C:\Apps\Tool.exe" gives
// "Tool" and ".exe", so the name is "Tool.exe".
int MyProcessEnumerator(DWORD id, WORD task16, const char* path, LPARAM) {
  if (task16 != 0) return 1;
  char name[MAX_PATH + 2], ext[MAX_PATH + 2];
  SplitPathBack(path ? path : "", nullptr, nullptr, name, ext);
  char file[sizeof(ProcEntry::name)];
  SjisCopyBounded(file, sizeof file, name);
  size_t used = strlen(file);
  SjisCopyBounded(file + used, sizeof file - used, ext);
  if (g_ListMode) {
    // The list grows by one entry per process. At a count of 3 it asks for 4 × sizeof(ProcEntry)
    // bytes.
    auto* grown = static_cast<ProcEntry*>(
        MemRealloc(g_ProcList, (static_cast<size_t>(g_ProcCount) + 1) * sizeof(ProcEntry), "MyProcessEnumerator"));
    if (grown == nullptr) {
      g_ListFailed = true;
      return 0;  // the list keeps what it has; the walk ends
    }
    g_ProcList = grown;
    g_ProcList[g_ProcCount].id = id;
    strcpy(g_ProcList[g_ProcCount].name, file);
    ++g_ProcCount;
  } else if (g_ProcName != nullptr && SjisCompareNoCase(file, g_ProcName) == 0) {
    g_ProcCount = 1;
    g_ProcFoundId = id;
  }
  return 1;
}

int ScanProcesses(const char* name, int* count, DWORD* id, ProcEntry** list) {
  char wanted[1025];
  SjisCopyBounded(wanted, sizeof wanted, name ? name : "");
  // This points at a local buffer, so it is set back to null before returning.
  g_ProcName = wanted;
  g_ProcCount = 0;
  g_ProcFoundId = 0;
  // An empty *list means search mode, not a new list.
  g_ListMode = list != nullptr && *list != nullptr;
  g_ProcList = g_ListMode ? *list : nullptr;
  g_ListFailed = false;
  int result = 0;
  OSVERSIONINFOA v;
  if (!ReadVersion(&v)) {
    result = 1;
  } else if (!WalkSupported(v)) {
    result = 3;
  } else if (g_hEnumLib != nullptr) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) {
      result = 2;
    } else {
      PROCESSENTRY32 pe;
      memset(&pe, 0, sizeof pe);
      pe.dwSize = sizeof pe;
      for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
        // A 0 from the step, when memory has run out, ends the walk early.
        if (MyProcessEnumerator(pe.th32ProcessID, 0, pe.szExeFile, 0) == 0) break;
      }
      CloseHandle(snap);
      if (g_ListFailed) result = 4;
    }
  }
  if (count) *count = g_ProcCount;
  if (id) *id = g_ProcFoundId;
  // The pointer is written back even after a failure, because MemRealloc may have moved the block.
  if (g_ListMode) *list = g_ProcList;
  g_ProcName = nullptr;
  return result;
}

int IsProcessRunning(const char* name) {
  int count = 0;
  DWORD id = 0;
  // In search mode the count is only ever 0 or 1.
  ScanProcesses(name, &count, &id, nullptr);
  return count;
}

// Returns FALSE to stop EnumWindows at the first window that has no parent and is owned by the
// process.
BOOL FindWindowProc(HWND hwnd, LPARAM id) {
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner == static_cast<DWORD>(id) && GetParent(hwnd) == nullptr) {
    g_FoundWindow = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindWindowOfProcess(DWORD id) {
  g_FoundWindow = nullptr;
  EnumWindows(FindWindowProc, static_cast<LPARAM>(id));
  return g_FoundWindow;
}

HWND FindProcessWindowEx(const char* name, DWORD* id) {
  // Cleared so that a search that finds nothing returns null.
  g_FoundWindow = nullptr;
  int count = 0;
  DWORD found = 0;
  ScanProcesses(name, &count, &found, nullptr);
  if (id) *id = count ? found : 0;
  if (count == 0) return nullptr;
  return FindWindowOfProcess(found);
}

HWND FindProcessWindow(const char* name) { return FindProcessWindowEx(name, nullptr); }

int GetProcID_UserName(DWORD id, char* name, int* length) {
  if (name) name[0] = 0;
  if (length) *length = 0;
  if (name == nullptr || length == nullptr) return 0;
  OSVERSIONINFOA v;
  // If the version cannot be read or is not NT, this gives the current user's name whatever the
  // id.
  if (!ReadVersion(&v) || v.dwPlatformId != VER_PLATFORM_WIN32_NT) {
    DWORD size = MAX_PATH;
    if (GetUserNameA(name, &size)) *length = static_cast<int>(strlen(name));
    else name[0] = 0;
    return 0;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
  if (process == nullptr) return 0;
  HANDLE token = nullptr;
  TOKEN_USER* user = nullptr;
  if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
    DWORD needed = 0;
    // The first call has no buffer and only learns the size that is needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    if (needed > 0) user = static_cast<TOKEN_USER*>(MemAlloc(needed, "GetProcID_UserName"));
    // A failed second read frees the block, so user stays null and the function returns with the
    // name empty.
    if (user != nullptr && !GetTokenInformation(token, TokenUser, user, needed, &needed)) {
      MemFree(user, "GetProcID_UserName");
      user = nullptr;
    }
    CloseHandle(token);
  }
  CloseHandle(process);
  if (user == nullptr) return 0;
  char account[64];
  char domain[MAX_PATH];
  DWORD accountSize = sizeof account, domainSize = sizeof domain;
  SID_NAME_USE use;
  // An account that cannot be looked up leaves the name empty: nothing unread is copied.
  if (LookupAccountSidA(nullptr, user->User.Sid, account, &accountSize, domain, &domainSize, &use)) {
    *length = static_cast<int>(SjisCopyBounded(name, MAX_PATH + 1, account));
  }
  MemFree(user, "GetProcID_UserName");
  return 0;
}
