// The simple form of the record list: each record and each copy is a heap block of its own.
#include <string.h>

#include "datalist.h"
#include "memtrack.h"

namespace {

// A null text gives a null field without touching `result`; a failed allocation sets `*result` to
// 1 and leaves the field null, and the later copies are still tried.
char* CopyText(const char* s, int* result) {
  if (s == nullptr) return nullptr;
  const size_t len = strlen(s);
  char* copy = (char*)MemAlloc(len + 1, "DataList_AddSimple");
  if (copy == nullptr) {
    *result = 1;
    return nullptr;
  }
  memcpy(copy, s, len + 1);
  return copy;
}

}  // namespace

int DataList_InitSimple(DataList* list) {
  *list = nullptr;
  return 0;
}

// The record is linked in before its copies are made, so a result of 1 still leaves the record in
// the list with some fields null, which DataList_FreeSimple frees like any other. Each call walks
// the whole list to find its tail.
int DataList_AddSimple(DataList* list, int kind, const void* data, int dataLen, const char* str1,
                       const char* str2, const char* str3, const char* str4, int int1, int int2,
                       int int3, int int4) {
  if (dataLen < 0) return -1;
  DataListNode* last = *list;
  while (last != nullptr && last->next != nullptr) last = last->next;
  DataListNode* rec = (DataListNode*)MemAlloc(sizeof(DataListNode), "DataList_AddSimple");
  if (rec == nullptr) return 1;
  memset(rec, 0, sizeof(DataListNode));
  if (last != nullptr) {
    last->next = rec;
  } else {
    *list = rec;
  }
  int result = 0;
  rec->kind = kind;
  if (data != nullptr) {
    // At least one byte is allocated, so an empty block that was given still gets a non-null copy,
    // unlike a null `data`.
    rec->data = MemAlloc(dataLen > 0 ? (size_t)dataLen : 1, "DataList_AddSimple");
    if (rec->data != nullptr) {
      memcpy(rec->data, data, (size_t)dataLen);
      rec->dataLen = dataLen;
    } else {
      result = 1;
    }
  }
  rec->str1 = CopyText(str1, &result);
  rec->str2 = CopyText(str2, &result);
  rec->str3 = CopyText(str3, &result);
  rec->str4 = CopyText(str4, &result);
  rec->int1 = int1;
  rec->int2 = int2;
  rec->int3 = int3;
  rec->int4 = int4;
  return result;
}

// Frees each record's copies before the record itself and leaves the list empty, ready for new
// additions.
int DataList_FreeSimple(DataList* list) {
  DataListNode* rec = *list;
  while (rec != nullptr) {
    DataListNode* next = rec->next;
    if (rec->data) MemFree(rec->data, "DataList_FreeSimple");
    if (rec->str1) MemFree(rec->str1, "DataList_FreeSimple");
    if (rec->str2) MemFree(rec->str2, "DataList_FreeSimple");
    if (rec->str3) MemFree(rec->str3, "DataList_FreeSimple");
    if (rec->str4) MemFree(rec->str4, "DataList_FreeSimple");
    MemFree(rec, "DataList_FreeSimple");
    rec = next;
  }
  *list = nullptr;
  return 0;
}
