// Conversion between the service's UTF-8 and the program's Shift-JIS (the ANSI code page).
#pragma once

#include <cstddef>

#include "windows.h"

// Decodes UTF-8 into 16-bit units: one per character (a pair past U+FFFF), and U+FFFD for each
// byte that starts no well-formed sequence, decoding going on at the next byte. `units` has
// room for one unit per byte.
int UTF8Decode(const char* text, WCHAR* units);
// Writes `text` converted to the ANSI code page into `out` (its first `size` bytes cleared
// first), zero-terminated; returns the length written.
int UTF8toSJIS(const char* text, char* out, size_t size);
// As UTF8toSJIS, but nothing is lost: each run of characters that the ANSI code page cannot
// hold (bytes that are no UTF-8 count as U+FFFD) is written as escaped wide text (wideesc.h)
// instead of "?"s. A text that comes out without 0xFD converted exactly. Returns the length
// written, or -1 (the output cleared) when it needs more than `size` - 1 bytes; with a null
// `out`, the bytes it needs with its terminator.
long UTF8toSJISEsc(const char* text, char* out, size_t size);
// Writes the UTF-8 form of an ANSI code page text (no terminator) and its length; with a null
// `out`, only the length that the UTF-8 form needs with its terminator. Always 1.
int SJIStoUTF8(const char* text, char* out, int* length);
