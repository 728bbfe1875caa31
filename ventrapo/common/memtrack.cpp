// Tracked heap. The balance is only read for one log line at release; the counters are atomic
// so that concurrent updates from the worker threads are not lost.
#include "memtrack.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "crtheap.h"

std::atomic<int> g_MemCountOn{0};
std::atomic<int> g_MemCount{0};
std::atomic<int> g_MemCount2{0};

namespace {

std::atomic<long> g_failAt{0};
std::atomic<long> g_calls{0};
std::atomic<size_t> g_failAbove{0};

// True when this request is the one a test asked to fail, or larger than it allows.
bool FailThisOne(size_t size) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  size_t above = g_failAbove.load(std::memory_order_relaxed);
  if (above > 0 && size > above) return true;
  long n = g_failAt.load(std::memory_order_relaxed);
  if (n <= 0) return false;
  return g_failAt.fetch_sub(1, std::memory_order_relaxed) == 1;
}

// A block that grows by reallocation to 1 MiB or more (the record list's chunks, a download's
// receive buffer) moves into a mapping of its own with address room reserved behind it. Growing
// it then only takes more of that room, in place: the heap would copy the whole block at every
// step, fault in fresh pages for the copy, and the record list would rebase every record after
// each move. Past the reserved room the mapping is moved whole by the kernel, without copying.
// Pages of the room are not touched (and not resident) until the block grows into them.
const size_t kPage = 4096;
const size_t kMapFrom = 1u << 20;
const size_t kMinRoom = 16u << 20;

struct Mapped {
  size_t size;  // bytes the block holds, as the caller asked
  size_t room;  // bytes mapped
};

std::mutex g_mapLock;
std::unordered_map<uintptr_t, Mapped> g_mapped;
std::atomic<int> g_mappedCount{0};

// A few freed mappings are kept for the next block that grows, with their pages as they are, up
// to a bounded total: the next record list or download reuses them without faulting in fresh
// pages, which costs more than filling them (each decode of a large reply would otherwise fault
// in its whole record list again). Pages beyond the bound go back to the kernel.
struct Spare {
  void* block;
  size_t room;
  size_t kept;  // bytes at the start whose pages stayed
};
const size_t kSpares = 4;
const size_t kSpareRoomMax = 64u << 20;
const size_t kSpareKeptMax = 32u << 20;
std::vector<Spare> g_spares;  // under g_mapLock
size_t g_sparesKept = 0;

// 0 (no mapping can be had) for a size no address space holds.
size_t RoomFor(size_t size) {
  if (size > ((size_t)1 << 46)) return 0;
  size_t room = kMinRoom;
  while (room < size + size / 2) room *= 2;
  return room;
}

// Mapped blocks start on a page; heap blocks (16 bytes behind a chunk header) almost never do,
// so the common free does not take the lock.
bool FindMapped(void* block, Mapped* out) {
  if (((uintptr_t)block & (kPage - 1)) != 0 || g_mappedCount.load(std::memory_order_acquire) == 0)
    return false;
  std::lock_guard<std::mutex> hold(g_mapLock);
  auto it = g_mapped.find((uintptr_t)block);
  if (it == g_mapped.end()) return false;
  *out = it->second;
  return true;
}

void Remember(void* block, Mapped m) {
  std::lock_guard<std::mutex> hold(g_mapLock);
  g_mapped[(uintptr_t)block] = m;
  g_mappedCount.store((int)g_mapped.size(), std::memory_order_release);
}

void Forget(void* block) {
  std::lock_guard<std::mutex> hold(g_mapLock);
  g_mapped.erase((uintptr_t)block);
  g_mappedCount.store((int)g_mapped.size(), std::memory_order_release);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Faults in the pages of [from, to) of a mapped block in one call: they are about to be written,
// and one page fault at a time costs more than the writing (much more in a virtual machine).
// Where the kernel cannot, the pages come in on first use as usual.
void Populate(void* block, size_t from, size_t to) {
  const uintptr_t a = ((uintptr_t)block + from) & ~(uintptr_t)(kPage - 1);
  const uintptr_t b = ((uintptr_t)block + to + kPage - 1) & ~(uintptr_t)(kPage - 1);
  if (b > a) madvise((void*)a, b - a, MADV_POPULATE_WRITE);
}

// A mapping of at least `*room` bytes, a spare one when there is one large enough.
void* MapRoom(size_t* room) {
  if (*room == 0) return nullptr;
  {
    std::lock_guard<std::mutex> hold(g_mapLock);
    for (size_t i = 0; i < g_spares.size(); i++) {
      if (g_spares[i].room < *room) continue;
      Spare s = g_spares[i];
      g_spares.erase(g_spares.begin() + (long)i);
      g_sparesKept -= s.kept;
      *room = s.room;
      return s.block;
    }
  }
  // On a 2 MiB boundary and marked for huge pages where the kernel offers them: a chunk then
  // faults in with a handful of faults instead of one per 4 KiB page.
  const size_t huge = 2u << 20;
  void* p = mmap(nullptr, *room + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t at = ((uintptr_t)p + huge - 1) & ~(uintptr_t)(huge - 1);
  if (at > (uintptr_t)p) munmap(p, at - (uintptr_t)p);
  const uintptr_t end = (uintptr_t)p + *room + huge;
  if (end > at + *room) munmap((void*)(at + *room), end - (at + *room));
  madvise((void*)at, *room, MADV_HUGEPAGE);
  return (void*)at;
}

// Frees a mapped block, keeping it as a spare when there is place.
void Unmap(void* block, const Mapped& m) {
  if (m.room <= kSpareRoomMax) {
    std::lock_guard<std::mutex> hold(g_mapLock);
    if (g_spares.size() < kSpares) {
      const size_t used = (m.size + kPage - 1) & ~(kPage - 1);
      const size_t kept = std::min(used, kSpareKeptMax - g_sparesKept);
      if (used > kept) madvise((char*)block + kept, used - kept, MADV_DONTNEED);
      g_spares.push_back({block, m.room, kept});
      g_sparesKept += kept;
      return;
    }
  }
  munmap(block, m.room);
}

// realloc for a mapped block; null (the block as it was) when the room cannot be had.
void* ResizeMapped(void* block, const Mapped& m, size_t size) {
  if (size <= m.room) {
    if (size < m.size) {
      // Give the pages behind the new end back; they read as zero when used again.
      const uintptr_t keep = ((uintptr_t)block + size + kPage - 1) & ~(uintptr_t)(kPage - 1);
      const uintptr_t end = ((uintptr_t)block + m.size + kPage - 1) & ~(uintptr_t)(kPage - 1);
      if (end > keep) madvise((void*)keep, end - keep, MADV_DONTNEED);
    }
    if (size > m.size) Populate(block, m.size, size);
    Remember(block, {size, m.room});
    return block;
  }
  const size_t room = RoomFor(size);
  if (room == 0) return nullptr;
  void* moved = mremap(block, m.room, room, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  if (moved != block) Forget(block);
  Populate(moved, m.size, size);
  Remember(moved, {size, room});
  return moved;
}

// Moves a heap block that is to grow to `size` into a mapping; null when none can be had.
void* MapFromHeap(void* block, size_t size) {
  size_t room = RoomFor(size);
  void* p = MapRoom(&room);
  if (p == nullptr) return nullptr;
  Populate(p, 0, size);
  memcpy(p, block, _msize(block));
  Remember(p, {size, room});
  free(block);
  return p;
}

}  // namespace

void MemFailAllocation(long n) { g_failAt = n < 0 ? 0 : n; }
void MemFailAbove(size_t bytes) { g_failAbove = bytes; }
long MemAllocCalls(void) { return g_calls.load(std::memory_order_relaxed); }

void MemCountReset(void) { g_MemCount = 0; }

void* MemAlloc(size_t size, const char* /*label*/) {
  if (FailThisOne(size)) return nullptr;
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
  if (FailThisOne(size)) return nullptr;
  Mapped m;
  size_t old;
  void* p;
  if (FindMapped(block, &m)) {
    old = m.size;
    p = ResizeMapped(block, m, size);
  } else {
    old = _msize(block);
    p = nullptr;
    if (size >= kMapFrom && size > old) p = MapFromHeap(block, size);
    if (p == nullptr) p = realloc(block, size);
  }
  if (p && g_MemCountOn.load(std::memory_order_relaxed) == 1) {
    Mapped now;
    const size_t sizeNow = FindMapped(p, &now) ? now.size : _msize(p);
    g_MemCount += static_cast<int>(sizeNow) - static_cast<int>(old);
  }
  return p;
}

void MemFree(void* block, const char* /*label*/) {
  if (!block) return;
  Mapped m;
  if (FindMapped(block, &m)) {
    if (g_MemCountOn.load(std::memory_order_relaxed) == 1) g_MemCount -= static_cast<int>(m.size);
    Forget(block);
    Unmap(block, m);
    return;
  }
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
