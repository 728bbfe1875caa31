// The module's text scrambler: data turned into a text of nibble characters behind a fixed
// substitution table, and back. This is obfuscation with a table built into the program, not
// encryption: anybody holding the program can read such a text. Never keep a secret with it.
//
// A scrambled text of n data bytes: the block "0101" + the length as 8 decimal digits + the
// data, every byte of it replaced through the table and written as two alphabet characters
// (low four bits first); 2 * (n + 12) characters and a terminator.
#pragma once

// 0; 1 work buffer, 3 text buffer not allocated; 2 a length below 0 or beyond the header's
// 8 digits. The text (caller frees with MemFree) and its length in characters.
int CryEncodeData(const void* data, int length, char** text, int* textLength);
// 0 with the data, a zero byte behind it (caller frees), and its length; 3 work buffer not
// allocated; 4 a character outside the alphabet; 2 a text too short for its header, a header
// length that is not 8 digits or not the decoded size less 12; 1 data buffer not allocated.
// An odd last character is ignored; the header's tag is not looked at.
int CryDecodeData(const char* text, int textLength, char** data, int* length);
// The same, and 5 when the tag is not "0101" (checked before the length).
int CryDecodeDataChecked(const char* text, int textLength, char** data, int* length);
// CryDecodeDataChecked's result without keeping the data: 0 for a well-formed text.
int CryCheckData(const char* text, int textLength);
// Position of a byte in the substitution table (0 when absent).
int CryTableIndex(unsigned char b);
// Position of a character in the alphabet, 16 when it is not one.
int CryHexIndex(char c);

// Scrambled files. `mode` changes nothing.
// Data null and length -1 first; 0 without doing anything for a missing file; 1 file larger than
// 1048575 bytes; 2 read buffer not allocated; 3 not opened; 4 not read whole; 5 not a scrambled
// text (CryDecodeData failed); 0 with the data (caller frees) and its length.
int EzCrypt_file2mem(int mode, const char* path, char** data, int* length);
// Unscrambles `source` into `target` (created or truncated; created empty for a missing
// source): EzCrypt_file2mem's non-zero result; 6 target not created; 7 target not written whole.
int EzCrypt_file2file(int mode, const char* source, const char* target);
// Scrambles the data into the text file `target`: 1 the data could not be scrambled (no memory,
// a length the header cannot hold); 3 the file not written; else 0.
int EzCrypt_mem2file(int mode, const void* data, int length, const char* target);
