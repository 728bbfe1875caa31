// Looking records up by key and object index (keys without regard to ASCII case).
#pragma once

#include "datalist.h"

// Records whose key is null are passed over. An index of -1 accepts any object index.
DataListNode* DataList_Find(DataList list, const char* key);
DataListNode* DataList_FindKeyIndex(DataList list, const char* key, int index);
DataListNode* DataList_FindFrom(DataList list, const char* key, int index, DataListNode* start);
DataListNode* DataList_FindIndex(DataList list, int index);
DataListNode* DataList_FindKey(DataList list, const char* key, int index);
