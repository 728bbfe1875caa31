// Heap block sizes as the C run-time of Windows reports them (_msize).
#pragma once

#include <malloc.h>

#include <cstddef>

inline size_t _msize(void* block) { return malloc_usable_size(block); }
