// The print-data store: the downloaded print data of the jobs that wait for printing, kept as
// Base64 text under the job's PrnReqID. The download stage puts data in, the print stage takes
// it out. Every operation but RSIDatas_FreeAll expects the caller to hold the store lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

#define RSIDATAS_ENTRIES 50
#define RSIDATAS_NAME_MAX 127

struct RSIData {
  char Name[RSIDATAS_NAME_MAX + 1];
  char* Text;      // Base64 text and its terminator, exactly; null when free
  size_t BufSize;  // byte size of that buffer (the text's length + 1)
};

extern RSIData RSIDatas[RSIDATAS_ENTRIES];
extern int g_RSIDatasCount;       // entries that hold a buffer
extern size_t g_RSIDatasSize;     // sum of their buffer sizes
extern int g_RSIDatasMaxCount;    // room rule: fewer entries than this ...
extern size_t g_RSIDatasMaxSize;  // ... and at most this many bytes
extern CRITICAL_SECTION g_RSIDatasLock;

int RSIDatas_Lock(void);
int RSIDatas_Unlock(void);
// Lock lifetime (SharedMem_Init / SharedMem_Term).
int RSIDatas_CreateLock(void);
int RSIDatas_DeleteLock(void);

int RSIDatas_Init(void);
int RSIDatas_FreeAll(void);
// 0 stored; -1 all entries hold data; -2 no memory (or a length whose buffer size cannot be
// represented).
int RSIDatas_Store(const char* name, const void* data, size_t length);
// 0 and the entry's text (owned by the store); -1 no entry under that name.
int RSIDatas_Find(const char* name, char** text);
int RSIDatas_Remove(const char* name);
// RSIDatas_Remove that hands the entry's buffer to the caller instead of freeing it: 0 with
// the text (the caller frees it with MemFree) and its length; -1 no entry under that name.
int RSIDatas_Take(const char* name, char** text, size_t* length);
// 1 when the store holds fewer than g_RSIDatasMaxCount entries and at most g_RSIDatasMaxSize
// bytes, else 0.
int RSIDatas_HasRoom(void);
