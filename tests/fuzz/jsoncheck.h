// The check both JSON decoder targets make on any byte string: records or nothing, never a
// read past the text.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "datalist.h"
#include "datalistfind.h"
#include "jsondecode.h"

namespace fuzzcheck {

inline size_t Count(const std::string& text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

inline void CheckDecoder(int (*decode)(const char*, DataList*, int*), const std::string& text) {
  DataList list;
  DataList_Init(&list);
  int count = -1;
  if (decode(text.c_str(), &list, &count) != 0) abort();
  const size_t len = strlen(text.c_str());
  if (count < 0 || (size_t)count > Count(text, '}')) abort();
  int checked = 0;
  for (DataListNode* n = list; n != nullptr; n = n->next) {
    if (n->str1 == nullptr || n->str2 == nullptr) abort();
    if (strlen(n->str1) > len || strlen(n->str2) > len) abort();
    if (n->int1 < 0 || n->int1 > count) abort();
    // Only the key of an object is marked, and it has no value of its own.
    if (n->kind != 0 && (n->kind != JSONDECODE_KIND_OBJECT || n->str2[0] != 0)) abort();
    // The lookup finds a record of the same key and index (only for the first records: a walk
    // from the head for every record would make the harness, not the decoder, the slow part).
    if (++checked > 64) continue;
    DataListNode* found = DataList_FindKeyIndex(list, n->str1, n->int1);
    if (found == nullptr || found->int1 != n->int1) abort();
  }
  DataList_Free(&list);
}

}  // namespace fuzzcheck
