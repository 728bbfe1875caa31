// The bytes this process has allocated and not freed, exactly: counted by the sanitizer's
// allocator in a sanitizer build, else by the counting allocator of this test (liveheap.cpp).
#pragma once

#include <cstddef>

size_t LiveHeapBytes();
