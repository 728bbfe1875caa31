// Line breaks of a text escaped as "|" for one-line storage, and back (byte by byte).
#pragma once

#include <stddef.h>

// Carriage return becomes "|", line feed is dropped. At most `size` bytes are written; a text
// that does not fit is cut with a zero in the last byte.
void EncodeLineBreaks(char* out, size_t size, const char* text);
// "|" becomes carriage return and line feed; cut the same way.
void DecodeLineBreaks(char* out, size_t size, const char* text);
