// The table of live HINTERNET handles.
#include <mutex>
#include <unordered_map>

#include "inetobjects.h"

namespace plat::inet {
namespace {

// Owns every live HINTERNET object in one map from its handle to a shared pointer, guarded by one
// lock; handles are added when objects are made, looked up by each call and removed on close.
std::mutex g_lock;
std::unordered_map<HINTERNET, std::shared_ptr<InetObject>>& Table() {
  // Allocated once and never destroyed, so a call made late in process exit never finds the map
  // already torn down.
  static auto* table = new std::unordered_map<HINTERNET, std::shared_ptr<InetObject>>;
  return *table;
}

}  // namespace

HINTERNET AddHandle(std::shared_ptr<InetObject> obj) {
  // The handle is the object's own address; adding the same object again replaces its entry.
  HINTERNET h = obj.get();
  std::lock_guard<std::mutex> lock(g_lock);
  Table()[h] = std::move(obj);
  return h;
}

std::shared_ptr<InetObject> LookupHandle(HINTERNET h) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Table().find(h);
  if (it == Table().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Handing back a shared pointer keeps the object alive for the caller even if another thread
  // removes the handle meanwhile.
  return it->second;
}

bool RemoveHandle(HINTERNET h) {
  std::shared_ptr<InetObject> gone;  // released outside the lock: a request may close a transfer
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Table().find(h);
    if (it == Table().end()) return false;
    gone = std::move(it->second);
    Table().erase(it);
  }
  // The last reference, if this was it, is dropped here with the lock already released.
  return true;
}

}  // namespace plat::inet
