// The record list: an append-only singly linked list of records kept, with copies of their data
// and strings, in large chunks of memory.
#pragma once

#include <stdint.h>

struct DataListNode {
  int32_t kind;
  void* data;       // copy of the caller's block, null when none was given
  int32_t dataLen;  // set by the simple form only
  char* str1;
  char* str2;
  char* str3;
  char* str4;
  int32_t int1;
  int32_t int2;
  int32_t int3;
  int32_t int4;
  DataListNode* next;
};

// A list is a pointer to its first record (in the chunked form also the first chunk's address).
typedef DataListNode* DataList;

// The header of a chunk, directly behind the chunk's first record.
struct DataListChunk {
  uint32_t capacity;  // bytes: 1 MiB at creation, 1 MiB more for every enlargement
  uint32_t used;      // bytes from the chunk's start to its free position
  char* base;         // the chunk's own address
  DataListNode* lastRecord;
  char* freePos;
  DataListNode* nextChunk;
  DataListNode** prevChunkLink;   // &previous chunk's nextChunk; null in the first chunk
  DataListNode** prevRecordLink;  // &previous chunk's last record's next; null in the first chunk
};

#define DATALIST_CHUNK_STEP 1048576u
#define DATALIST_CHUNK_LIMIT 10485759u

// The header of the chunk that starts with `first`.
DataListChunk* DataList_ChunkOf(DataListNode* first);

int DataList_Init(DataList* list);
// 0 added; 1 the chunk could not be enlarged; 2 no new chunk; 3 no first chunk; -1 a negative
// data length or a record too large to place. On any failure nothing is added.
int DataList_AddEx(DataListNode** added, DataList* list, int kind, const void* data, int dataLen,
                   const char* str1, const char* str2, const char* str3, const char* str4, int int1,
                   int int2, int int3, int int4);
int DataList_Add(DataList* list, int kind, const void* data, int dataLen, const char* str1,
                 const char* str2, const char* str3, const char* str4, int int1, int int2, int int3,
                 int int4);
int DataList_Free(DataList* list);

// The simple form: every record and every copy allocated on its own.
int DataList_InitSimple(DataList* list);
int DataList_AddSimple(DataList* list, int kind, const void* data, int dataLen, const char* str1,
                       const char* str2, const char* str3, const char* str4, int int1, int int2,
                       int int3, int int4);
int DataList_FreeSimple(DataList* list);
