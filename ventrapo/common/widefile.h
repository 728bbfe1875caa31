// File functions on UTF-16 paths.
#pragma once

#include <stdint.h>

#include "windows.h"

// Puts "\\?\" in front of `path` (which must hold the longer text); `scratch` is as large.
int AddLongPathPrefixW(WCHAR* path, WCHAR* scratch);
// 0 with the file's size, or 1 (size 0) when it cannot be opened for reading.
int GetFileLengthW(const WCHAR* path, int64_t* size);
// 1 when anything matches `pattern`.
int FileExistsW(const WCHAR* pattern);
