// Named and unnamed semaphores: CreateSemaphoreA, ReleaseSemaphore, and waiting on a handle.
//
// A named semaphore is a POSIX named semaphore, "/<prefix>-<uid>-<encoded name>", so that
// tests with their own prefix and other users never meet it. POSIX semaphores outlive their
// processes, Windows semaphores do not; the callers count live instances with one, so its
// lifetime follows Windows through the presence file (objectnames.h):
//   - the first handle anywhere (nobody present) removes any semaphore left by a process that
//     died, then creates it afresh (O_CREAT|O_EXCL) with the initial count;
//   - later handles, in any process, open it and report ERROR_ALREADY_EXISTS; their initial
//     count and maximum are ignored, as on Windows (the maximum is kept in the presence file);
//   - the last handle anywhere to close removes it. A process that dies holding handles leaves
//     it in place until the next first handle replaces it.
// An unnamed semaphore is a process-local POSIX semaphore.
#include <fcntl.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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

struct SemaphoreCore {
  sem_t* sem = nullptr;
  sem_t local;  // the unnamed semaphore's storage
  LONG maximum = 0;

  // Named semaphores only; guarded by the registry's lock.
  std::string name;       // the caller's name
  std::string sem_name;   // the POSIX name
  int handles = 0;
  Presence presence;

  ~SemaphoreCore() {
    if (sem == &local) sem_destroy(&local);
    else if (sem) sem_close(sem);
  }
};

struct Registry {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<SemaphoreCore>> named;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // never destroyed: handles may close during exit
  return *r;
}

class SemaphoreObject : public KernelObject {
 public:
  explicit SemaphoreObject(std::shared_ptr<SemaphoreCore> core) : core_(std::move(core)) {}

  ~SemaphoreObject() override {
    if (core_->name.empty()) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (--core_->handles > 0) return;
    r.named.erase(core_->name);
    ObjectGuard guard;
    if (core_->presence.Leave() && guard.ok()) sem_unlink(core_->sem_name.c_str());
  }

  DWORD Wait(DWORD milliseconds) override {
    if (TryTake()) return WAIT_OBJECT_0;
    Deadline deadline(milliseconds);
    for (;;) {
      if (deadline.Expired()) return WAIT_TIMEOUT;
      timespec until;
      clock_gettime(CLOCK_MONOTONIC, &until);
      int64_t ns = until.tv_nsec + deadline.NextSlice().count();
      until.tv_sec += time_t(ns / 1'000'000'000);
      until.tv_nsec = long(ns % 1'000'000'000);
      if (sem_clockwait(core_->sem, CLOCK_MONOTONIC, &until) == 0) return WAIT_OBJECT_0;
      if (errno != ETIMEDOUT && errno != EINTR) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      if (CurrentThreadKilled()) {
        CheckKilled();
        return WAIT_TIMEOUT;  // already unwinding from the kill: give up the wait
      }
    }
  }

  BOOL Release(LONG count, LONG* previous) {
    if (count <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    int value = 0;
    sem_getvalue(core_->sem, &value);
    // Checked before posting: two processes releasing at the same instant could pass the
    // maximum together. The callers release one at a time, far below the maximum.
    if (value > core_->maximum - count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previous) *previous = value;
    for (LONG i = 0; i < count; ++i) sem_post(core_->sem);
    return TRUE;
  }

 private:
  bool TryTake() {
    int rc;
    do rc = sem_trywait(core_->sem);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) CheckKilled();  // a killed thread does not start waiting
    return rc == 0;
  }

  std::shared_ptr<SemaphoreCore> core_;
};

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

std::string PosixName(const std::string& name) {
  return "/" + EncodeObjectName(NamePrefix()) + "-" + std::to_string(getuid()) + "-" +
         EncodeObjectName(name);
}

HANDLE OpenNamed(const std::string& name, LONG initial, LONG maximum) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  bool existed = false;
  std::shared_ptr<SemaphoreCore> core;
  if (auto it = r.named.find(name); it != r.named.end()) {
    core = it->second;
    existed = true;
  } else {
    core = std::make_shared<SemaphoreCore>();
    core->sem_name = PosixName(name);
    ObjectGuard guard;
    if (!guard.ok() ||
        !core->presence.Join("sem-" + EncodeObjectName(NamePrefix()) + "-" + EncodeObjectName(name),
                             existed)) {
      SetLastError(ErrorFromErrno(errno));
      return nullptr;
    }
    if (existed) {
      core->sem = sem_open(core->sem_name.c_str(), 0);
      if (core->sem == SEM_FAILED) core->sem = nullptr;
      long stored;
      core->maximum = core->presence.Load(stored) ? LONG(stored) : maximum;
    }
    if (!core->sem) {
      // Nobody holds it (or its holder lost it): whatever is left under the name is stale.
      sem_unlink(core->sem_name.c_str());
      core->sem = sem_open(core->sem_name.c_str(), O_CREAT | O_EXCL, 0600, unsigned(initial));
      core->maximum = maximum;
      core->presence.Store(maximum);
    }
    if (core->sem == SEM_FAILED) {
      core->sem = nullptr;
      DWORD err = ErrorFromErrno(errno);
      core->presence.Leave();
      SetLastError(err);
      return nullptr;
    }
    core->name = name;
    r.named.emplace(name, core);
  }
  ++core->handles;
  HANDLE h = NewHandle(std::make_shared<SemaphoreObject>(core));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace
}  // namespace plat::detail

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCSTR name) {
  using namespace plat::detail;
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (name && *name) return OpenNamed(name, initial, maximum);
  auto core = std::make_shared<SemaphoreCore>();
  if (sem_init(&core->local, 0, unsigned(initial)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  core->sem = &core->local;
  core->maximum = maximum;
  HANDLE h = plat::NewHandle(std::make_shared<SemaphoreObject>(core));
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL ReleaseSemaphore(HANDLE sem, LONG count, LONG* previous) {
  auto obj = plat::HandleAs<plat::detail::SemaphoreObject>(sem);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return obj->Release(count, previous);
}
