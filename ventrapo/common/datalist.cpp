// The record list in chunks. Records and data blocks sit on max_align_t boundaries so that a
// caller may keep a structure in a record's data (the job list does); chunk offsets keep that
// alignment when a chunk moves, since every block from the heap starts so aligned.
#include "datalist.h"

#include <stddef.h>
#include <string.h>

#include "memtrack.h"

namespace {

const uint64_t kAlign = alignof(max_align_t);
const uint64_t kHeaderOffset =
    (sizeof(DataListNode) + alignof(DataListChunk) - 1) / alignof(DataListChunk) * alignof(DataListChunk);

uint64_t AlignUp(uint64_t v) { return (v + kAlign - 1) / kAlign * kAlign; }

// Where a record goes in a chunk whose free position is at `used`, and where its copies end.
struct Placement {
  uint64_t record;
  uint64_t data;
  uint64_t end;
};

Placement Place(uint64_t used, bool firstInChunk, uint64_t copies) {
  Placement p;
  p.record = AlignUp(used);
  uint64_t behind = p.record + sizeof(DataListNode);
  if (firstInChunk) behind = kHeaderOffset + sizeof(DataListChunk);
  p.data = AlignUp(behind);
  p.end = p.data + copies;
  return p;
}

char* Rebase(char* p, uintptr_t oldBase, char* newBase) {
  if (p == nullptr) return nullptr;
  return newBase + ((uintptr_t)p - oldBase);
}

// Puts every pointer that lies inside a chunk that moved from `oldBase` to `chunk` right again.
void RebaseChunk(char* chunk, uintptr_t oldBase, DataListChunk* h) {
  h->base = chunk;
  h->freePos = Rebase(h->freePos, oldBase, chunk);
  h->lastRecord = (DataListNode*)Rebase((char*)h->lastRecord, oldBase, chunk);
  if (h->prevChunkLink) *h->prevChunkLink = (DataListNode*)chunk;
  if (h->prevRecordLink) *h->prevRecordLink = (DataListNode*)chunk;
  if (h->lastRecord == nullptr) return;
  DataListNode* rec = (DataListNode*)chunk;
  for (;;) {
    rec->data = Rebase((char*)rec->data, oldBase, chunk);
    rec->str1 = Rebase(rec->str1, oldBase, chunk);
    rec->str2 = Rebase(rec->str2, oldBase, chunk);
    rec->str3 = Rebase(rec->str3, oldBase, chunk);
    rec->str4 = Rebase(rec->str4, oldBase, chunk);
    if (rec == h->lastRecord) break;
    rec->next = (DataListNode*)Rebase((char*)rec->next, oldBase, chunk);
    rec = rec->next;
  }
}

char* NewChunk() {
  char* chunk = (char*)MemAlloc(DATALIST_CHUNK_STEP, "DataList_AddEx");
  if (chunk == nullptr) return nullptr;
  DataListChunk* h = DataList_ChunkOf((DataListNode*)chunk);
  memset(h, 0, sizeof(DataListChunk));
  h->capacity = DATALIST_CHUNK_STEP;
  h->used = 0;
  h->base = chunk;
  h->freePos = chunk;
  return chunk;
}

}  // namespace

DataListChunk* DataList_ChunkOf(DataListNode* first) {
  return (DataListChunk*)((char*)first + kHeaderOffset);
}

int DataList_Init(DataList* list) {
  *list = nullptr;
  return 0;
}

int DataList_AddEx(DataListNode** added, DataList* list, int kind, const void* data, int dataLen,
                   const char* str1, const char* str2, const char* str3, const char* str4, int int1,
                   int int2, int int3, int int4) {
  if (dataLen < 0 || (dataLen != 0 && data == nullptr)) return -1;
  const char* strs[4] = {str1, str2, str3, str4};
  size_t lens[4] = {0, 0, 0, 0};
  uint64_t copies = (uint64_t)dataLen;
  for (int i = 0; i < 4; i++) {
    if (strs[i] != nullptr) {
      lens[i] = strlen(strs[i]);
      copies += lens[i] + 1;
    }
  }
  // A chunk's counts are 32-bit: a record that cannot fit one is refused outright.
  if (copies > 0xF0000000u) return -1;

  // 1. The last chunk.
  char* chunk = (char*)*list;
  int hops = 0;
  bool freshFirst = false;
  if (chunk == nullptr) {
    chunk = NewChunk();
    if (chunk == nullptr) return 3;
    freshFirst = true;
  } else {
    for (;;) {
      DataListChunk* h = DataList_ChunkOf((DataListNode*)chunk);
      if (h->nextChunk == nullptr) break;
      chunk = (char*)h->nextChunk;
      hops++;
    }
  }
  DataListChunk* h = DataList_ChunkOf((DataListNode*)chunk);

  // 2. and 3. The room it needs; past the bound, a new chunk chained behind the last.
  Placement p = Place(h->used, h->lastRecord == nullptr, copies);
  bool chained = false;
  DataListChunk* prev = nullptr;
  if (h->lastRecord != nullptr && p.end > DATALIST_CHUNK_LIMIT) {
    char* fresh = NewChunk();
    if (fresh == nullptr) return 2;
    prev = h;
    prev->nextChunk = (DataListNode*)fresh;
    prev->lastRecord->next = (DataListNode*)fresh;
    chunk = fresh;
    h = DataList_ChunkOf((DataListNode*)chunk);
    h->prevChunkLink = &prev->nextChunk;
    h->prevRecordLink = &prev->lastRecord->next;
    chained = true;
    p = Place(0, true, copies);
  }

  // 4. Enlargement in 1 MiB steps, as many as the record needs, in one move.
  if (p.end >= h->capacity) {
    const uint64_t steps = (p.end - h->capacity) / DATALIST_CHUNK_STEP + 1;
    const uint64_t capacity = h->capacity + steps * DATALIST_CHUNK_STEP;
    const uintptr_t oldBase = (uintptr_t)chunk;
    char* moved = capacity > 0xFFFFFFFFu ? nullptr : (char*)MemRealloc(chunk, capacity, "DataList_AddEx");
    if (moved == nullptr) {
      if (chained) {
        prev->nextChunk = nullptr;
        prev->lastRecord->next = nullptr;
        MemFree(chunk, "DataList_AddEx");
      } else if (freshFirst) {
        MemFree(chunk, "DataList_AddEx");
      }
      return 1;
    }
    chunk = moved;
    h = DataList_ChunkOf((DataListNode*)chunk);
    h->capacity = (uint32_t)capacity;
    if ((uintptr_t)moved != oldBase) {
      RebaseChunk(chunk, oldBase, h);
      if (hops == 0 && !chained && !freshFirst) *list = (DataListNode*)chunk;
    }
  }

  // 5. Placement.
  DataListNode* rec = (DataListNode*)(chunk + p.record);
  memset(rec, 0, sizeof(DataListNode));
  rec->kind = kind;
  rec->int1 = int1;
  rec->int2 = int2;
  rec->int3 = int3;
  rec->int4 = int4;
  char* at = chunk + p.data;
  if (dataLen != 0) {
    memcpy(at, data, (size_t)dataLen);
    rec->data = at;
    at += dataLen;
  }
  char** fields[4] = {&rec->str1, &rec->str2, &rec->str3, &rec->str4};
  for (int i = 0; i < 4; i++) {
    if (strs[i] == nullptr) continue;
    memcpy(at, strs[i], lens[i] + 1);
    *fields[i] = at;
    at += lens[i] + 1;
  }
  if (h->lastRecord != nullptr) h->lastRecord->next = rec;

  // 6. Book-keeping.
  h->lastRecord = rec;
  h->freePos = at;
  h->used = (uint32_t)(at - chunk);
  if (freshFirst) *list = (DataListNode*)chunk;
  if (added != nullptr) *added = rec;
  return 0;
}

int DataList_Add(DataList* list, int kind, const void* data, int dataLen, const char* str1,
                 const char* str2, const char* str3, const char* str4, int int1, int int2, int int3,
                 int int4) {
  return DataList_AddEx(nullptr, list, kind, data, dataLen, str1, str2, str3, str4, int1, int2, int3,
                        int4);
}

int DataList_Free(DataList* list) {
  char* chunk = (char*)*list;
  while (chunk != nullptr) {
    char* next = (char*)DataList_ChunkOf((DataListNode*)chunk)->nextChunk;
    MemFree(chunk, "DataList_Free");
    chunk = next;
  }
  *list = nullptr;
  return 0;
}
