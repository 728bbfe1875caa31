// Reading a file line by line into a buffer on the tracked heap that the functions allocate or
// enlarge and the caller frees (MemFree).
//
// Results: 1 a line ended by a line feed was read; 0 the end of the file (or a read error) came
// first, the line holding what came before it; -1 the line buffer could not be enlarged, the line
// holding what was read so far (never a line cut short and reported as whole). Carriage returns
// are dropped, the line feed is not stored, the line is always zero-terminated.
#pragma once

#include "windows.h"

// One byte per read; the buffer grows by one byte per character (short lines only).
int LineInput(HANDLE file, char** line);
// One byte per read; the buffer grows in steps of 1024 bytes.
int LineInputGrow(HANDLE file, char** line);
// Reads through the caller's buffer `buffer` of `size` bytes, refilled with one read of its full
// size whenever `*pos` has reached `*count`; the caller keeps buffer, count and position between
// calls (both 0 at the start). The line grows in steps of 1024 bytes.
int LineInputBuffered(HANDLE file, char** line, char* buffer, DWORD size, DWORD* count, DWORD* pos);
