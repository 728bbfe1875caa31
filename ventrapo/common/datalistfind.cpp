// Looking records up by key and object index (keys without regard to ASCII case).
#include "datalistfind.h"

namespace {

// The comparison of _stricmp in the C locale: ASCII letters only, so Shift-JIS bytes compare
// as they are.
bool SameKey(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char x = (unsigned char)*a;
    unsigned char y = (unsigned char)*b;
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

DataListNode* DataList_Find(DataList list, const char* key) {
  return DataList_FindFrom(list, key, -1, nullptr);
}

DataListNode* DataList_FindKeyIndex(DataList list, const char* key, int index) {
  return DataList_FindFrom(list, key, index, nullptr);
}

DataListNode* DataList_FindFrom(DataList list, const char* key, int index, DataListNode* start) {
  if (list == nullptr || key == nullptr) return nullptr;
  for (DataListNode* rec = start != nullptr ? start : list; rec != nullptr; rec = rec->next) {
    if (rec->str1 == nullptr) continue;
    if ((index == -1 || rec->int1 == index) && SameKey(rec->str1, key)) return rec;
  }
  return nullptr;
}

DataListNode* DataList_FindIndex(DataList list, int index) {
  for (DataListNode* rec = list; rec != nullptr; rec = rec->next) {
    if (rec->int1 == index) return rec;
  }
  return nullptr;
}

DataListNode* DataList_FindKey(DataList list, const char* key, int index) {
  if (key == nullptr) return nullptr;
  for (DataListNode* rec = list; rec != nullptr; rec = rec->next) {
    if (rec->str1 == nullptr) continue;
    if (SameKey(rec->str1, key) && (index == -1 || rec->int1 == index)) return rec;
  }
  return nullptr;
}
