// The print-data store: a fixed table of 50 entries under its own lock.
//
// Sizes are size_t throughout: one download may be large, and the running total of several
// must neither wrap nor be cut to 32 bits before the room rule compares it.
#include "rsidatas.h"

#include <cstdint>
#include <cstring>

#include "base64.h"
#include "debuglog.h"
#include "memtrack.h"

RSIData RSIDatas[RSIDATAS_ENTRIES];
int g_RSIDatasCount = 0;
size_t g_RSIDatasSize = 0;
int g_RSIDatasMaxCount = 10;
size_t g_RSIDatasMaxSize = 104857600;
CRITICAL_SECTION g_RSIDatasLock;

namespace {

const char kLabel[] = "RSIDatas_Store";

RSIData* FindEntry(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < RSIDATAS_ENTRIES; i++) {
    if (RSIDatas[i].Text != nullptr && strncmp(RSIDatas[i].Name, name, RSIDATAS_NAME_MAX) == 0)
      return &RSIDatas[i];
  }
  return nullptr;
}

void FreeEntry(RSIData* e) {
  MemFree(e->Text, "RSIDatas_Remove");
  e->Text = nullptr;
  e->BufSize = 0;
  memset(e->Name, 0, sizeof(e->Name));
}

// The log line keeps its %d: a total above what an int shows is written as the largest int.
int LogInt(size_t v) { return v > INT32_MAX ? INT32_MAX : (int)v; }

}  // namespace

int RSIDatas_Lock(void) {
  EnterCriticalSection(&g_RSIDatasLock);
  return 0;
}

int RSIDatas_Unlock(void) {
  LeaveCriticalSection(&g_RSIDatasLock);
  return 0;
}

int RSIDatas_CreateLock(void) {
  InitializeCriticalSection(&g_RSIDatasLock);
  return 0;
}

int RSIDatas_DeleteLock(void) {
  DeleteCriticalSection(&g_RSIDatasLock);
  return 0;
}

int RSIDatas_Init(void) {
  memset(RSIDatas, 0, sizeof(RSIDatas));
  g_RSIDatasCount = 0;
  g_RSIDatasSize = 0;
  g_RSIDatasMaxCount = 10;
  g_RSIDatasMaxSize = 104857600;
  return 0;
}

int RSIDatas_FreeAll(void) {
  RSIDatas_Lock();
  for (int i = 0; i < RSIDATAS_ENTRIES; i++) {
    if (RSIDatas[i].Text != nullptr) FreeEntry(&RSIDatas[i]);
  }
  g_RSIDatasCount = 0;
  g_RSIDatasSize = 0;
  RSIDatas_Unlock();
  return 0;
}

int RSIDatas_Store(const char* name, const void* data, size_t length) {
  RSIData* e = nullptr;
  for (int i = 0; i < RSIDATAS_ENTRIES; i++) {
    if (RSIDatas[i].Text == nullptr) {
      e = &RSIDatas[i];
      break;
    }
  }
  if (e == nullptr) return -1;

  // The buffer holds the text and its terminator, nothing more: the encoder writes every byte
  // of it, so it is not cleared first (a 64 MiB document would otherwise cost 85 MiB of zeros
  // written once and overwritten at once).
  size_t size = Base64TextSize(length);
  if (size == 0) return -2;
  char* buf = (char*)MemAlloc(size, kLabel);
  if (buf == nullptr) return -2;
  Base64EncodeText(data, length, buf);

  memset(e->Name, 0, sizeof(e->Name));
  if (name != nullptr) strncpy(e->Name, name, RSIDATAS_NAME_MAX);
  e->Text = buf;
  e->BufSize = size;

  // The total is capped instead of wrapped, so that the room rule keeps answering "full".
  g_RSIDatasSize = (g_RSIDatasSize > SIZE_MAX - size) ? SIZE_MAX : g_RSIDatasSize + size;
  g_RSIDatasCount++;
  DebugLog("メモリ上のRSIデータ 個数=%d 総容量=%dByte", g_RSIDatasCount, LogInt(g_RSIDatasSize));
  return 0;
}

int RSIDatas_Find(const char* name, char** text) {
  RSIData* e = FindEntry(name);
  if (e == nullptr) return -1;
  if (text) *text = e->Text;
  return 0;
}

namespace {

// Takes the entry out of the totals; its buffer is the caller's business.
void Unaccount(RSIData* e) {
  g_RSIDatasSize = (g_RSIDatasSize >= e->BufSize) ? g_RSIDatasSize - e->BufSize : 0;
  g_RSIDatasCount--;
}

}  // namespace

int RSIDatas_Remove(const char* name) {
  RSIData* e = FindEntry(name);
  if (e == nullptr) return -1;
  Unaccount(e);
  FreeEntry(e);
  return 0;
}

int RSIDatas_Take(const char* name, char** text, size_t* length) {
  RSIData* e = FindEntry(name);
  if (e == nullptr) return -1;
  Unaccount(e);
  *text = e->Text;
  *length = e->BufSize - 1;
  e->Text = nullptr;
  FreeEntry(e);
  return 0;
}

int RSIDatas_HasRoom(void) {
  return (g_RSIDatasSize <= g_RSIDatasMaxSize && g_RSIDatasCount < g_RSIDatasMaxCount) ? 1 : 0;
}
