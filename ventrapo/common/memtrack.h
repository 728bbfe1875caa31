// Heap functions of the control's own code, keeping a running byte balance while tracking is on.
#pragma once

#include <atomic>
#include <cstddef>

extern std::atomic<int> g_MemCountOn;
extern std::atomic<int> g_MemCount;
extern std::atomic<int> g_MemCount2;

void MemCountReset(void);
void* MemAlloc(size_t size, const char* label);
void* MemRealloc(void* block, size_t size, const char* label);
void MemFree(void* block, const char* label);

// For tests: the n-th MemAlloc/MemRealloc that asks for memory from now on answers null as if
// the heap were exhausted (1 the next one; 0 none). MemAllocCalls counts those calls so far.
void MemFailAllocation(long n);
// For tests: every MemAlloc/MemRealloc asking for more than `bytes` answers null (0: none).
void MemFailAbove(size_t bytes);
long MemAllocCalls(void);

void* MemAlloc2(size_t size);
void* MemRealloc2(void* block, size_t size);
void MemFree2(void* block);
