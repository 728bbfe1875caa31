// The bytes still allocated, counted. A sanitizer build's allocator counts them itself. Without
// one, this executable brings its own malloc family, which every library of the process uses
// (the C library calls it too): each block is the C library's with a header that holds the size
// asked for. glibc's own counts (mallinfo2) cannot serve: a block counts the size it was cut to,
// which depends on the free blocks there were, and blocks a thread keeps cached count as used.
#include "liveheap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

extern "C" size_t __sanitizer_get_current_allocated_bytes(void);

size_t LiveHeapBytes() { return __sanitizer_get_current_allocated_bytes(); }

#else

#include <errno.h>
#include <string.h>

#include <atomic>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<size_t> g_live{0};

// Just before every block handed out: its size and the C library's block it lies in.
struct Header {
  size_t size;
  void* base;
};
constexpr size_t kHeader = sizeof(Header);  // 16: blocks keep malloc's alignment
static_assert(kHeader == 16);

Header* HeaderOf(void* p) { return static_cast<Header*>(p) - 1; }

// A block of `size` bytes at a multiple of `alignment` (a power of two).
void* Allocate(size_t alignment, size_t size) {
  size_t offset = alignment < kHeader ? kHeader : alignment;
  if (size > SIZE_MAX - offset) {
    errno = ENOMEM;
    return nullptr;
  }
  void* base = offset == kHeader ? __libc_malloc(size + offset) : __libc_memalign(alignment, size + offset);
  if (!base) return nullptr;
  void* p = static_cast<char*>(base) + offset;
  *HeaderOf(p) = Header{size, base};
  g_live += size;
  return p;
}

}  // namespace

size_t LiveHeapBytes() { return g_live; }

extern "C" {

void* malloc(size_t size) { return Allocate(kHeader, size); }

void free(void* p) {
  if (!p) return;
  Header* h = HeaderOf(p);
  g_live -= h->size;
  __libc_free(h->base);
}

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = malloc(count * size);
  if (p) memset(p, 0, count * size);
  return p;
}

void* realloc(void* p, size_t size) {
  if (!p) return malloc(size);
  void* q = malloc(size);
  if (!q) return nullptr;
  size_t old = HeaderOf(p)->size;
  memcpy(q, p, old < size ? old : size);
  free(p);
  return q;
}

void* reallocarray(void* p, size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, count * size);
}

void* memalign(size_t alignment, size_t size) { return Allocate(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return Allocate(alignment, size); }
void* valloc(size_t size) { return Allocate(4096, size); }
void* pvalloc(size_t size) { return Allocate(4096, (size + 4095) & ~size_t(4095)); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = Allocate(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

size_t malloc_usable_size(void* p) { return p ? HeaderOf(p)->size : 0; }

}  // extern "C"

#endif
