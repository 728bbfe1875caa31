// Escaped wide text: UTF-16 carried through 8-bit Shift-JIS strings. Characters the ANSI code
// page cannot hold stand, run by run, as 0xFD, the '-' variant Base64 of their UTF-16 units
// (little-endian) and 0xFE.
#pragma once

#include <cstddef>

#include "windows.h"

// `work`/`workLen`: the caller's work buffer and its capacity in units (null and 0 at first),
// reused or replaced by MemAlloc; the caller frees it with MemFree. 0, or -1 without memory.
int WideToAnsiEsc(const WCHAR* text, char* out, WCHAR** work, size_t* workLen);
// `work`/`workBytes` as above, in bytes. 0, -1 without memory, -2 for a null `out`.
int AnsiEscToWide(const char* text, WCHAR* out, char** work, size_t* workBytes);

// 1 when `text` holds no escaped run: every character of it is in the ANSI code page.
int AnsiEscIsPlain(const char* text);
// Turns every escaped run of `text` into one "?" per character of the run, in place, as the
// system conversion writes what the code page cannot hold (the text only grows shorter). An
// escape that the text ends before its 0xFE is dropped. Returns the characters so replaced.
int AnsiEscToDefault(char* text);
