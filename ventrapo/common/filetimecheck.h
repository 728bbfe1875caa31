// Noticing that a file was written since it was last looked at.
#pragma once

#include "windows.h"

struct FileTimes {
  FILETIME creation;
  FILETIME lastAccess;
  FILETIME lastWrite;
};

#define FILETIME_CANNOTOPEN 0x01
#define FILETIME_CANNOTREAD 0x02
#define FILETIME_CHANGED 0x10
#define FILETIME_GONE 0x20  // with FILETIME_CANNOTOPEN: a write time was known; `known` cleared

// 0 when the last write time equals `known`'s; else the flags above (a change stores the
// file's three times in `known`).
int CheckFileTimeChanged(const char* path, FileTimes* known);
