// Trimming of blanks and of one pair of double quotes.
#pragma once

// A blank is one of the bytes 0x01-0x20; bytes from 0x80 up never are.
inline bool IsBlankByte(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// `dst` holds strlen(src) + 1 bytes; `src` is left as it is.
void TrimBlank(char* dst, const char* src);
void TrimQuote(char* dst, const char* src);
void TrimQuote2(char* dst, const char* src);
