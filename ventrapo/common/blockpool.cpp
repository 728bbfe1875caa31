// A pool that hands out bytes from large blocks and takes them all back at once.
#include "blockpool.h"

#include <string.h>

#include "memtrack.h"

void* PoolAlloc(BlockPool* pool, int n, const char* label) {
  if (n < 0 || n > pool->blockSize) return nullptr;
  // index 0 with an array: the first block could not be had last time.
  const bool full = pool->blocks == nullptr || pool->index == 0 || pool->blockUsed + n >= pool->blockSize;
  if (full) {
    if (pool->blocks != nullptr && pool->blocks[pool->index] != nullptr) {
      // A block kept from before a reset.
      pool->pos = pool->blocks[pool->index];
      pool->blockUsed = 0;
      pool->index++;
    } else {
      char** grown = (char**)MemRealloc(pool->blocks, sizeof(char*) * (size_t)(pool->index + 2), label);
      if (grown == nullptr) return nullptr;
      pool->blocks = grown;
      pool->blocks[pool->index] = nullptr;
      pool->blocks[pool->index + 1] = nullptr;
      char* block = (char*)MemAlloc((size_t)pool->blockSize + 1, label);
      if (block == nullptr) return nullptr;
      pool->blocks[pool->index] = block;
      pool->pos = block;
      pool->blockUsed = 0;
      pool->index++;
    }
  }
  char* out = pool->pos;
  pool->pos += n;
  pool->blockUsed += n;
  return out;
}

int PoolReset(BlockPool* pool, int clear, const char* label) {
  if (pool->blocks == nullptr || pool->blocks[0] == nullptr) return 0;
  if (clear) {
    for (int i = 0; pool->blocks[i] != nullptr; i++) memset(pool->blocks[i], 0, (size_t)pool->blockSize);
  }
  pool->pos = pool->blocks[0];
  pool->blockUsed = 0;
  pool->index = 1;
  return 0;
}

int PoolFree(BlockPool* pool, const char* label) {
  if (pool->blocks != nullptr) {
    for (int i = 0; pool->blocks[i] != nullptr; i++) MemFree(pool->blocks[i], label);
    MemFree(pool->blocks, label);
  }
  pool->blocks = nullptr;
  pool->pos = nullptr;
  pool->blockUsed = 0;
  pool->index = 0;
  return 0;
}
