// Threads: _beginthread over pthreads, exit codes, and TerminateThread as a kill mark.
//
// Linux cannot stop one thread of a process safely, so TerminateThread only marks the thread
// killed: its handle reads ended at once (waits on it return, GetExitCodeThread gives the code),
// and the thread unwinds with plat::ThreadKilled at its next wait inside the layer. A thread
// that never waits again keeps running; nobody can observe it through its handle any more.
//
// Everything about a thread lives in a ThreadState on the heap, shared by the thread itself and
// by its handle. As on Windows, the handle that _beginthread returns is the thread's own: the
// thread closes it when it ends, however it ends, and nobody else does. A waiter that found the
// thread through the handle before that keeps what it found and sees the end; a call made with
// the handle afterwards fails with ERROR_INVALID_HANDLE (handle numbers are never reused, so it
// reaches nothing else), which for a thread's handle says that the thread has ended.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "clock.h"
#include "critsec.h"
#include "handles.h"
#include "platform.h"

namespace plat::detail {

struct ThreadState {
  std::atomic<bool> killed{false};
  // Synchronous I/O of the thread that CancelSynchronousIo can end (plat::SynchronousIo): whether
  // such a call is pending, and how many cancels have been made; a call reads as cancelled once
  // the count has moved on from what it was when its outermost call began. The depth, base and
  // kind of the calls in progress are the thread's own (guarded by lock).
  std::atomic<int> io_pending{0};
  std::atomic<uint32_t> io_cancels{0};
  int io_depth = 0;
  bool io_cancellable = false;
  uint32_t io_base = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;  // guarded by lock
  bool gone = false;   // guarded by lock: the thread's function has left (returned or unwound)
  DWORD exit_code = STILL_ACTIVE;

  void Gone() {
    {
      std::lock_guard<std::mutex> g(lock);
      gone = true;
    }
    changed.notify_all();
  }

  // Waits up to `real_ms` of real time for the thread to have left its function.
  bool WaitGone(std::chrono::milliseconds real_ms) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, real_ms, [this] { return gone; });
  }

  // The thread's function returned (or the thread left by _endthread or a kill).
  void Finish() {
    {
      std::lock_guard<std::mutex> g(lock);
      if (ended) return;  // a kill already gave the exit code
      ended = true;
      exit_code = 0;
    }
    changed.notify_all();
  }

  // Returns false when the thread had ended already.
  bool Kill(DWORD code) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (ended) return false;
      ended = true;
      exit_code = code;
      killed = true;
    }
    changed.notify_all();
    return true;
  }
};

namespace {

class ThreadObject : public KernelObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
  ThreadState& state() { return *state_; }

  DWORD Wait(DWORD milliseconds) override {
    Deadline deadline(milliseconds);
    std::unique_lock<std::mutex> g(state_->lock);
    for (;;) {
      if (state_->ended) return WAIT_OBJECT_0;
      if (deadline.Expired()) return WAIT_TIMEOUT;
      state_->changed.wait_for(g, deadline.NextSlice());
      if (CurrentThreadKilled()) {
        g.unlock();
        CheckKilled();
        g.lock();
        if (!state_->ended) return WAIT_TIMEOUT;  // unwinding already: give up the wait
      }
    }
  }

 private:
  std::shared_ptr<ThreadState> state_;
};

// The state of the calling thread when the layer started it (null for other threads).
thread_local std::shared_ptr<ThreadState> t_self;

struct StartBlock {
  void (*start)(void*);
  void* arg;
  std::shared_ptr<ThreadState> state;
  HANDLE handle;
};

void* ThreadStart(void* p) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
  t_self = block->state;
  // Runs on every way out: return, a kill, and _endthread (pthread_exit unwinds the stack). The
  // handle goes once the thread reads ended, before the thread counts as gone: a kill that
  // waits for that returns with the handle closed.
  struct Finisher {
    ThreadState& state;
    HANDLE handle;
    ~Finisher() {
      state.Finish();
      CloseHandle(handle);
      state.Gone();
    }
  } finisher{*block->state, block->handle};
  try {
    // A thread terminated before it got going never runs its function.
    if (!block->state->killed) block->start(block->arg);
  } catch (const ThreadKilled&) {
    // The kill's unwinding ends here. Locks the thread still held are given back so the
    // threads that go on can use them.
    LeaveHeldCriticalSections();
  }
  return nullptr;
}

}  // namespace
}  // namespace plat::detail

namespace plat {

bool CurrentThreadKilled() {
  const auto& self = detail::t_self;
  return self && self->killed.load();
}

void CheckKilled() {
  // Never throw a second time while the first kill is unwinding (a destructor that waits).
  if (CurrentThreadKilled() && std::uncaught_exceptions() == 0) throw ThreadKilled{};
}

SynchronousIo::SynchronousIo(bool cancellable) : thread_(detail::t_self) {
  if (!thread_) return;
  std::lock_guard<std::mutex> g(thread_->lock);
  outer_ = thread_->io_depth++ == 0;
  if (outer_) {
    thread_->io_cancellable = cancellable;
    thread_->io_base = thread_->io_cancels.load();
    if (cancellable) thread_->io_pending.fetch_add(1);
  }
  cancellable_ = thread_->io_cancellable;
  cancels_ = thread_->io_base;
}

SynchronousIo::~SynchronousIo() {
  if (!thread_) return;
  std::lock_guard<std::mutex> g(thread_->lock);
  thread_->io_depth--;
  if (outer_ && cancellable_) thread_->io_pending.fetch_sub(1);
}

bool SynchronousIo::Ended() const {
  return thread_ && (thread_->killed.load() || (cancellable_ && thread_->io_cancels.load() != cancels_));
}

bool SynchronousIo::Killed() const { return thread_ && thread_->killed.load(); }

}  // namespace plat

uintptr_t _beginthread(void (*start)(void*), unsigned stack_size, void* arg) {
  using namespace plat::detail;
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return uintptr_t(-1);
  }
  auto state = std::make_shared<ThreadState>();
  HANDLE h = plat::NewHandle(std::make_shared<ThreadObject>(state));
  auto* block = new StartBlock{start, arg, state, h};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size != 0) {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(stack_size, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, (size + page - 1) / page * page);
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadStart, block);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete block;
    CloseHandle(h);
    SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return uintptr_t(-1);
  }
  return reinterpret_cast<uintptr_t>(h);
}

void _endthread(void) {
  // Unwinds the thread's stack (destructors run) and ends it; the start's Finisher records it.
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  auto obj = plat::HandleAs<plat::detail::ThreadObject>(thread);
  if (!obj || !exit_code) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& st = obj->state();
  std::lock_guard<std::mutex> g(st.lock);
  *exit_code = st.exit_code;
  return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD code) {
  auto obj = plat::HandleAs<plat::detail::ThreadObject>(thread);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A thread that has ended already keeps its exit code; the call still succeeds.
  bool killed = obj->state().Kill(code);
  // A thread that terminates itself does not return from the call.
  if (plat::detail::t_self.get() == &obj->state()) plat::CheckKilled();
  // On Windows the thread runs no further code once the call returns, and callers free what it
  // was using right after. Here it unwinds at its next wait inside the layer (a few ms at most
  // while it sleeps or waits there): give it that long, in real time, before returning. A thread
  // stuck outside the layer's waits is left behind after the bound, and the call says so.
  if (killed && !obj->state().WaitGone(std::chrono::milliseconds(2000))) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL CancelSynchronousIo(HANDLE thread) {
  auto obj = plat::HandleAs<plat::detail::ThreadObject>(thread);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& st = obj->state();
  std::lock_guard<std::mutex> g(st.lock);
  if (st.io_pending.load() == 0) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  st.io_cancels.fetch_add(1);
  return TRUE;
}

DWORD GetCurrentThreadId(void) { return DWORD(syscall(SYS_gettid)); }

DWORD GetCurrentProcessId(void) { return DWORD(getpid()); }
