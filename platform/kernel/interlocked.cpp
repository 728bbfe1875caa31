// Interlocked operations: sequentially consistent atomics on the caller's 32-bit word.
#include <atomic>

#include "windows.h"

namespace {

// The callers' words are declared volatile (as on Windows); atomic_ref needs the plain type.
std::atomic_ref<LONG> Word(LONG volatile* p) { return std::atomic_ref<LONG>(*const_cast<LONG*>(p)); }

}  // namespace

// Atomic arithmetic wraps; the result is recomputed the same way (unsigned, no overflow).
LONG InterlockedIncrement(LONG volatile* p) { return LONG(ULONG(Word(p).fetch_add(1)) + 1u); }

LONG InterlockedDecrement(LONG volatile* p) { return LONG(ULONG(Word(p).fetch_sub(1)) - 1u); }

LONG InterlockedExchange(LONG volatile* p, LONG v) { return Word(p).exchange(v); }

LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return Word(p).fetch_add(v); }

LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  Word(p).compare_exchange_strong(comparand, exchange);
  return comparand;  // the value found, whether or not it was replaced
}
