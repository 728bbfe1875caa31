// Handle table: a HANDLE is an opaque number that maps to a shared object until it is closed.
// Numbers are never reused within a process, so a stale handle finds nothing rather than an
// unrelated object.
#include "handles.h"

#include <mutex>
#include <unordered_map>

namespace plat {
namespace detail {

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x1000;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: threads may close handles during exit
  return *t;
}

}  // namespace detail
using detail::table;
using detail::Table;

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE NewHandle(std::shared_ptr<KernelObject> obj) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(obj));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> FromHandle(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

}  // namespace plat

BOOL CloseHandle(HANDLE h) {
  std::shared_ptr<plat::KernelObject> victim;
  {
    plat::detail::Table& t = plat::detail::table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    victim = std::move(it->second);
    t.objects.erase(it);
  }
  // The object's destructor (closing a file, dropping a lock) runs outside the table lock.
  victim.reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  auto obj = plat::FromHandle(h);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return obj->Wait(milliseconds);
}
