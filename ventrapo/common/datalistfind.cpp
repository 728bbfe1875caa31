// Looking records up by key and object index (keys without regard to ASCII case).
#include "datalistfind.h"

#include "windows.h"  // _stricmp: ASCII letters only, Shift-JIS bytes as they are

// Matches a key under any object index, returning the first such record counted from the head of
// the list.
DataListNode* DataList_Find(DataList list, const char* key) {
  return DataList_FindFrom(list, key, -1, nullptr);
}

DataListNode* DataList_FindKeyIndex(DataList list, const char* key, int index) {
  return DataList_FindFrom(list, key, index, nullptr);
}

// A given `start` is itself examined, so passing a record found before returns that same record
// again; pass its `next` to continue past it. The index test comes before the key comparison, and
// a null list or key gives null.
DataListNode* DataList_FindFrom(DataList list, const char* key, int index, DataListNode* start) {
  if (list == nullptr || key == nullptr) return nullptr;
  for (DataListNode* rec = start != nullptr ? start : list; rec != nullptr; rec = rec->next) {
    if (rec->str1 == nullptr) continue;
    if ((index == -1 || rec->int1 == index) && _stricmp(rec->str1, key) == 0) return rec;
  }
  return nullptr;
}

// Compares the object index only, so records with a null key match too; a null list simply yields
// null.
DataListNode* DataList_FindIndex(DataList list, int index) {
  for (DataListNode* rec = list; rec != nullptr; rec = rec->next) {
    if (rec->int1 == index) return rec;
  }
  return nullptr;
}

// Matches like DataList_FindKeyIndex but compares the key before the index; a null list ends the
// loop at once.
DataListNode* DataList_FindKey(DataList list, const char* key, int index) {
  if (key == nullptr) return nullptr;
  for (DataListNode* rec = list; rec != nullptr; rec = rec->next) {
    if (rec->str1 == nullptr) continue;
    if (_stricmp(rec->str1, key) == 0 && (index == -1 || rec->int1 == index)) return rec;
  }
  return nullptr;
}
