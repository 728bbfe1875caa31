// Noticing that a file was written since it was last looked at.
#include "filetimecheck.h"

#include <string.h>

// Only the last write time is compared. A known value of all zeros means no time has been recorded
// yet.
int CheckFileTimeChanged(const char* path, FileTimes* known) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    int flags = FILETIME_CANNOTOPEN;
    // FILETIME_GONE is reported only while a write time is known. Clearing it means later failed
    // opens give FILETIME_CANNOTOPEN alone.
    if (known->lastWrite.dwLowDateTime != 0 || known->lastWrite.dwHighDateTime != 0) {
      flags |= FILETIME_GONE;
      memset(known, 0, sizeof(FileTimes));
    }
    return flags;
  }
  FileTimes now;
  memset(&now, 0, sizeof now);
  const BOOL ok = GetFileTime(h, &now.creation, &now.lastAccess, &now.lastWrite);
  CloseHandle(h);
  // When the times cannot be read, `known` is left unchanged.
  if (!ok) return FILETIME_CANNOTREAD;
  if (now.lastWrite.dwLowDateTime == known->lastWrite.dwLowDateTime &&
      now.lastWrite.dwHighDateTime == known->lastWrite.dwHighDateTime) {
    return 0;
  }
  *known = now;
  // On the first call with a zeroed `known`, any file gives this result and stores its times.
  return FILETIME_CHANGED;
}
