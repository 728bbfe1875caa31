// Copying and comparing texts that may hold Japanese (Shift-JIS) without breaking a character.
#pragma once

#include <cstddef>

// Copies `from` into the `size`-byte field `to`, always terminated (nothing when size is 0),
// cut before the last whole character that fits: a double-byte character is never halved.
// Returns the bytes copied, without the terminator.
size_t SjisCopyBounded(char* to, size_t size, const char* from);

// Compares two texts as lstrcmpiA would for printer and file names that may hold Japanese:
// single-byte letters are folded to one case, a double-byte character's two bytes are compared
// as they are (its trail byte is never folded, so two different names never match).
// <0, 0, >0.
int SjisCompareNoCase(const char* a, const char* b);
