// The flat JSON reply decoder: every key/value pair it can recognise becomes one record (key in
// str1, value in str2, in int1 the number of closing braces met before the pair).
#pragma once

#include "datalist.h"

// The kind of the record kept for a key whose value is an object: its value is empty, and the
// kind tells it apart from a key sent with the empty text. Every other record is of kind 0.
#define JSONDECODE_KIND_OBJECT 1

// 0, or -1 when the work buffers could not be had (nothing added). `objectCount` may be null.
int JSonDecode(const char* text, DataList* list, int* objectCount);
int JSonDecodeList(const char* text, DataList* list);
// The pooled form: no escapes, pieces split with the pooled token list, no log line.
int JSonDecodePooled(const char* text, DataList* list, int* objectCount);
