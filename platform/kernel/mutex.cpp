// Mutexes: CreateMutexA (named or not), ReleaseMutex, and waiting on a mutex handle.
//
// Ownership is per thread and re-entrant, as on Windows, and is kept within the process: the
// callers use a named mutex to learn whether another instance exists (across the user's
// processes, through the presence file) and own it only from their own process. All handles of
// one process to one name share one MutexCore; its presence lock is dropped when the process's
// last handle to the name closes, or by the kernel when the process dies.
//
// Not kept from Windows: ownership is not seen across processes, a mutex whose owner thread
// died is not reported abandoned, and mutexes and semaphores have separate name spaces.
#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "clock.h"
#include "handles.h"
#include "objectnames.h"
#include "platform.h"

namespace plat::detail {
namespace {

struct MutexCore {
  std::mutex lock;
  std::condition_variable released;
  DWORD owner = 0;  // thread id, 0 when free
  unsigned depth = 0;

  // Named mutexes only; guarded by the registry's lock.
  std::string name;
  int handles = 0;
  Presence presence;
};

struct Registry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<MutexCore>> named;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // never destroyed: handles may close during exit
  return *r;
}

class MutexObject : public KernelObject {
 public:
  explicit MutexObject(std::shared_ptr<MutexCore> core) : core_(std::move(core)) {}

  ~MutexObject() override {
    if (core_->name.empty()) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (--core_->handles > 0) return;
    r.named.erase(core_->name);
    ObjectGuard guard;
    core_->presence.Leave();
  }

  DWORD Wait(DWORD milliseconds) override {
    const DWORD me = GetCurrentThreadId();
    Deadline deadline(milliseconds);
    std::unique_lock<std::mutex> g(core_->lock);
    for (;;) {
      if (core_->depth == 0 || core_->owner == me) {
        core_->owner = me;
        ++core_->depth;
        return WAIT_OBJECT_0;
      }
      if (deadline.Expired()) return WAIT_TIMEOUT;
      core_->released.wait_for(g, deadline.NextSlice());
      if (CurrentThreadKilled()) {
        g.unlock();
        CheckKilled();
        return WAIT_TIMEOUT;  // already unwinding from the kill: give up the wait
      }
    }
  }

  BOOL Release() {
    std::lock_guard<std::mutex> g(core_->lock);
    if (core_->depth == 0 || core_->owner != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--core_->depth == 0) {
      core_->owner = 0;
      core_->released.notify_one();
    }
    return TRUE;
  }

 private:
  std::shared_ptr<MutexCore> core_;
};

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case ELOOP:  // the presence file was replaced by a link: refuse rather than follow it
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
      return ERROR_DISK_FULL;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

HANDLE OpenNamed(const std::string& name, bool initial_owner) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  bool existed = false;
  std::shared_ptr<MutexCore> core;
  if (auto it = r.named.find(name); it != r.named.end()) {
    core = it->second;
    existed = true;
  } else {
    core = std::make_shared<MutexCore>();
    ObjectGuard guard;
    if (!guard.ok() || !core->presence.Join("mutex-" + EncodeObjectName(name), existed)) {
      SetLastError(ErrorFromErrno(errno));
      return nullptr;
    }
    core->name = name;
    r.named.emplace(name, core);
  }
  ++core->handles;
  if (!existed && initial_owner) {
    core->owner = GetCurrentThreadId();
    core->depth = 1;
  }
  HANDLE h = NewHandle(std::make_shared<MutexObject>(core));
  // Windows sets the last error on success too: 0, or "already exists" for an existing name.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace
}  // namespace plat::detail

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  using namespace plat::detail;
  if (name && *name) return OpenNamed(name, initial_owner);
  auto core = std::make_shared<MutexCore>();
  if (initial_owner) {
    core->owner = GetCurrentThreadId();
    core->depth = 1;
  }
  HANDLE h = plat::NewHandle(std::make_shared<MutexObject>(core));
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto obj = plat::HandleAs<plat::detail::MutexObject>(mutex);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return obj->Release();
}
