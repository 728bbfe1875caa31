// Parameter files: blocks of four strings and four integers between "DataStart" and "DataEnd",
// one record of a DataList each; the exclusive text file write they are saved with; and a 16-bit
// XOR check value.
#pragma once

#include <stdint.h>

#include "datalist.h"

// Appends one record per complete block to `list` (initialised by the caller): kind 0, str1-4
// the param values ("" when missing), int1-4 the iparam values (0 when missing).
// 0; 1 the file could not be opened; 2 memory ran out (the records added so far stay).
int ReadParamFile(const char* path, DataList* list);
// Writes one block, replacing the file. 0; 1 not written in 12 attempts; 2 a value holding a
// double quote, a carriage return or a line feed (it could not be read back as written), nothing
// written; 3 no memory for the text.
int WriteParamFile(const char* path, const char* param1, const char* param2, const char* param3,
                   const char* param4, int iparam1, int iparam2, int iparam3, int iparam4);
// Creates or truncates the file without sharing and writes the text without its terminator.
// 0; 1 the file could not be created; 2 the text was not written whole.
int WriteTextFileExclusive(const char* path, const char* text);
// XOR of the 16-bit words of the data: first byte as a signed value plus 256 times the second
// (an odd last byte paired with 0), modulo 65536.
uint16_t XorSum16(const void* data, int length);
