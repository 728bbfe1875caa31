// Program starts. The file is handed to the system as the program itself with no command line
// to interpret, so a name holding quotes, '&' or blanks cannot start anything else.
#include "runprogram.h"

#include <cstdio>
#include <cstring>

#include "debuglog.h"
#include "pathutil.h"
#include "windows.h"
#include "winprocess.h"

namespace {

// Starts the file in a new process group with nothing inherited; false when it did not start.
bool Start(const char* path, PROCESS_INFORMATION* pi) {
  STARTUPINFOA si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  memset(pi, 0, sizeof *pi);
  return CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                        &si, pi) != FALSE;
}

}  // namespace

int RunCommandWait(const char* path, int seconds) {
  if (path == nullptr || !FileExists(path)) return 1;
  PROCESS_INFORMATION pi;
  if (!Start(path, &pi)) return 2;
  int result = 99;
  for (int i = 0; i < seconds; ++i) {
    if (WaitForSingleObject(pi.hProcess, 1000) == WAIT_OBJECT_0) {
      result = 0;
      break;
    }
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

int RunExeFolderProgram(const char* name) {
  // Without the folder the name would be looked up wherever the process happens to stand.
  if (name == nullptr || g_ExeFolder[0] == 0) return 1;
  char path[sizeof g_ExeFolder + MAX_PATH];
  int n = snprintf(path, sizeof path, "%s%s", g_ExeFolder, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path || !FileExists(path)) return 1;
  PROCESS_INFORMATION pi;
  bool started = Start(path, &pi);
  if (started) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  DebugLog("起動 %s 結果=%d", path, started ? 1 : 0);
  return started ? 0 : 2;
}
