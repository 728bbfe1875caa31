// A pool that hands out bytes from large blocks and takes them all back at once.
#pragma once

#include <stdint.h>

struct BlockPool {
  char** blocks;      // blocks allocated so far, ended by a null entry; null before the first
  int32_t blockUsed;  // bytes handed out from the current block
  char* pos;          // next free byte of the current block
  int32_t index;      // blocks in use; the current one is blocks[index - 1]
  int32_t blockSize;  // size of every block (each is allocated one byte larger)
};

// Null when `n` is larger than a block or no memory could be had.
void* PoolAlloc(BlockPool* pool, int n, const char* label);
// Makes the first block current again, nothing used; `clear` zeroes every block.
int PoolReset(BlockPool* pool, int clear, const char* label);
// Frees every block and the block array; the pool must be set up again before reuse.
int PoolFree(BlockPool* pool, const char* label);
