// A growable byte buffer whose new bytes are left as they are: a document's bytes are written
// over right after the buffer is sized, so clearing tens of megabytes first is wasted work.
#pragma once

#include <memory>
#include <new>
#include <vector>

namespace reportengine {

template <class T>
struct UninitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <class U>
  UninitAllocator(const UninitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no zero for a byte
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<unsigned char, UninitAllocator<unsigned char>>;

}  // namespace reportengine
