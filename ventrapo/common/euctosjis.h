// EUC-JP to Shift-JIS.
#pragma once

#include <cstddef>

int IsEucSs2(unsigned char b);
int IsJisByte(unsigned char b);
// Converts `length` bytes of EUC-JP into `target` (room for length + 1 bytes), zero-terminated;
// returns the number of bytes written.
int EucToSjis(const char* source, int length, char* target);
