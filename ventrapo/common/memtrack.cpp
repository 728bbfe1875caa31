// Tracked heap. The balance is only read for one log line at release; the counters are atomic
// so that concurrent updates from the worker threads are not lost.
#include "memtrack.h"

#include <cstdlib>

#include "crtheap.h"

std::atomic<int> g_MemCountOn{0};
std::atomic<int> g_MemCount{0};
std::atomic<int> g_MemCount2{0};

namespace {

std::atomic<long> g_failAt{0};
std::atomic<long> g_calls{0};

// True when this request is the one a test asked to fail.
bool FailThisOne() {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  long n = g_failAt.load(std::memory_order_relaxed);
  if (n <= 0) return false;
  return g_failAt.fetch_sub(1, std::memory_order_relaxed) == 1;
}

}  // namespace

void MemFailAllocation(long n) { g_failAt = n < 0 ? 0 : n; }
long MemAllocCalls(void) { return g_calls.load(std::memory_order_relaxed); }

void MemCountReset(void) { g_MemCount = 0; }

void* MemAlloc(size_t size, const char* /*label*/) {
  if (FailThisOne()) return nullptr;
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
  if (FailThisOne()) return nullptr;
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
