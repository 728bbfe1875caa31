// Tracked heap. The balance is only read for one log line at release; the counters are atomic
// so that concurrent updates from the worker threads are not lost.
#include "memtrack.h"

#include <cstdlib>

#include "crtheap.h"

std::atomic<int> g_MemCountOn{0};
std::atomic<int> g_MemCount{0};
std::atomic<int> g_MemCount2{0};

void MemCountReset(void) { g_MemCount = 0; }

void* MemAlloc(size_t size, const char* /*label*/) {
  void* p = malloc(size);
  if (p && g_MemCountOn.load(std::memory_order_relaxed) == 1)
    g_MemCount += static_cast<int>(_msize(p));
  return p;
}

void* MemRealloc(void* block, size_t size, const char* label) {
  if (!block) return MemAlloc(size, label);
  if (size == 0) {
    // realloc(p, 0) may or may not free; free it here once, so nobody frees it twice.
    MemFree(block, label);
    return nullptr;
  }
  size_t old = _msize(block);
  void* p = realloc(block, size);
  if (p && g_MemCountOn.load(std::memory_order_relaxed) == 1)
    g_MemCount += static_cast<int>(_msize(p)) - static_cast<int>(old);
  return p;
}

void MemFree(void* block, const char* /*label*/) {
  if (!block) return;
  if (g_MemCountOn.load(std::memory_order_relaxed) == 1) g_MemCount -= static_cast<int>(_msize(block));
  free(block);
}

void* MemAlloc2(size_t size) {
  void* p = malloc(size);
  if (p) g_MemCount2 += static_cast<int>(_msize(p));
  return p;
}

void* MemRealloc2(void* block, size_t size) {
  if (!block) return MemAlloc2(size);
  if (size == 0) {
    MemFree2(block);
    return nullptr;
  }
  size_t old = _msize(block);
  void* p = realloc(block, size);
  if (p) g_MemCount2 += static_cast<int>(_msize(p)) - static_cast<int>(old);
  return p;
}

void MemFree2(void* block) {
  if (!block) return;
  g_MemCount2 -= static_cast<int>(_msize(block));
  free(block);
}
