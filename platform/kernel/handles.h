// The layer's handle objects. A HANDLE is a pointer to a KernelObject; the object lives until
// its last reference goes (CloseHandle drops the caller's), so a handle stays valid until it is
// closed whatever became of the thread, file or lock it names.
#pragma once

#include <atomic>
#include <memory>

#include "windows.h"

namespace plat {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  virtual ~KernelObject() = default;
  // WaitForSingleObject on the handle; the default cannot be waited for.
  virtual DWORD Wait(DWORD milliseconds);
};

// Makes a new handle that owns one reference to `obj`.
HANDLE NewHandle(std::shared_ptr<KernelObject> obj);
// The object behind a handle, or null for a handle that is not one of ours (or already closed).
std::shared_ptr<KernelObject> FromHandle(HANDLE h);

template <class T>
std::shared_ptr<T> HandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(FromHandle(h));
}

}  // namespace plat
