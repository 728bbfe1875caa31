// The name table: no lock, one thread at a time.
#include "nametable.h"

#include <cstring>

char g_NameTable[64][32];

namespace {
const size_t kWidth = sizeof g_NameTable[0];
}

int NameTable_Clear(void) {
  memset(g_NameTable, 0, sizeof g_NameTable);
  return 0;
}

int NameTable_Add(const char* name) {
  // A longer name would not fit its entry; cutting it would store a different name.
  if (name == nullptr || strlen(name) >= kWidth) return -1;
  for (auto& entry : g_NameTable)
    if (entry[0] != 0 && strcmp(entry, name) == 0) return 1;
  for (auto& entry : g_NameTable) {
    if (entry[0] == 0) {
      strcpy(entry, name);
      break;
    }
  }
  return 0;
}

int NameTable_Remove(const char* name) {
  if (name == nullptr) return 0;
  for (auto& entry : g_NameTable) {
    if (entry[0] != 0 && strcmp(entry, name) == 0) {
      memset(entry, 0, kWidth);
      break;
    }
  }
  return 0;
}
