// Threads, kill marks, critical sections and interlocked operations of the kernel facility.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>
#include <vector>

#include "platform.h"
#include "testsupport.h"
#include "waituntil.h"
#include "windows.h"

namespace {

HANDLE Start(void (*fn)(void*), void* arg) {
  uintptr_t h = _beginthread(fn, 0, arg);
  EXPECT_NE(h, uintptr_t(-1));
  return reinterpret_cast<HANDLE>(h);
}

// A thread's handle is the thread's own: it goes when the thread ends. Waiting on it returns
// once the thread has ended, whether the wait finds it ended or finds it gone.
bool Ended(HANDLE h) {
  DWORD r = WaitForSingleObject(h, INFINITE);
  return r == WAIT_OBJECT_0 || (r == WAIT_FAILED && GetLastError() == ERROR_INVALID_HANDLE);
}

// Every call on the handle of an ended thread fails as one on a handle that is not there, and
// does nothing else.
void ExpectGone(HANDLE h) {
  DWORD code = 0;
  SetLastError(0);
  EXPECT_FALSE(GetExitCodeThread(h, &code));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  EXPECT_FALSE(TerminateThread(h, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CancelSynchronousIo(h));
  EXPECT_FALSE(CloseHandle(h));
}

// ---- the handle and the thread's end ------------------------------------------------------

struct Gate {
  bool end_thread = false;  // leaves by _endthread once the gate opens
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
  std::atomic<bool> ran_after_end{false};
  std::atomic<bool> cleaned{false};
};

void GateBody(void* p) {
  auto* g = static_cast<Gate*>(p);
  struct Cleanup {
    Gate* g;
    ~Cleanup() { g->cleaned = true; }
  } c{g};
  g->started = true;
  while (!g->open) Sleep(1);  // where a kill ends it
  if (g->end_thread) {
    _endthread();
    g->ran_after_end = true;
  }
}

TEST(Threads, TheHandleReadsRunningWhileTheThreadRunsAndGoesWithItsEndWhateverTheWay) {
  vstest::FastClock fast(100);
  const struct {
    const char* name;
    bool end_thread;
    bool killed;  // ended by TerminateThread as it waits at the gate
  } ways[] = {{"returns", false, false}, {"_endthread unwinds", true, false}, {"killed at a wait", false, true}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Gate gate;
    gate.end_thread = way.end_thread;
    HANDLE h = Start(GateBody, &gate);
    ASSERT_TRUE(vstest::WaitUntil([&] { return gate.started.load(); }));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, DWORD(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(h, 200), WAIT_TIMEOUT);
    if (way.killed) {
      // The kill holds the thread it found through the handle while the thread unwinds and
      // closes the handle, and returns once it has: the handle is gone by then.
      EXPECT_TRUE(TerminateThread(h, 7));
      EXPECT_TRUE(gate.cleaned);
    } else {
      gate.open = true;
      EXPECT_TRUE(Ended(h));
      EXPECT_TRUE(vstest::WaitUntil([h] {
        DWORD c;
        return !GetExitCodeThread(h, &c);
      }));
      EXPECT_TRUE(vstest::WaitUntil([&] { return gate.cleaned.load(); }));
    }
    ExpectGone(h);
    EXPECT_FALSE(gate.ran_after_end);
  }
}

TEST(Threads, CallsOnWrongHandlesFail) {
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(reinterpret_cast<HANDLE>(0x12345), &code));
  EXPECT_FALSE(TerminateThread(nullptr, 1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(_beginthread(nullptr, 0, nullptr), uintptr_t(-1));
}

TEST(Threads, IdsAreTheKernelsThreadAndProcessIds) {
  EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
  std::atomic<DWORD> other{0};
  HANDLE h = Start([](void* p) { *static_cast<std::atomic<DWORD>*>(p) = GetCurrentThreadId(); },
                   &other);
  EXPECT_TRUE(Ended(h));
  EXPECT_NE(other.load(), 0u);
  EXPECT_NE(other.load(), GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId());  // the test runs on the main thread
}

// ---- kills --------------------------------------------------------------------------------

// A thread that holds a critical section and then blocks in one of the layer's waits.
struct Victim {
  std::atomic<bool> waiting{false};
  std::atomic<bool> cleaned{false};
  std::atomic<bool> ran_after_wait{false};
  CRITICAL_SECTION cs;
  HANDLE other = nullptr;  // what the wait waits for, when it waits for a handle
  void (*wait)(Victim*);
};

void VictimBody(void* p) {
  auto* v = static_cast<Victim*>(p);
  struct Cleanup {
    Victim* v;
    ~Cleanup() { v->cleaned = true; }
  } c{v};
  EnterCriticalSection(&v->cs);
  EnterCriticalSection(&v->cs);  // nested: both levels must be given back
  v->waiting = true;
  v->wait(v);
  v->ran_after_wait = true;
  LeaveCriticalSection(&v->cs);
  LeaveCriticalSection(&v->cs);
}

void Blocker(void*) {
  while (true) Sleep(1000);  // killed at the end of the test
}

struct KillCase {
  const char* name;
  void (*wait)(Victim*);
  HANDLE (*make_other)();     // what the wait waits for (may be null)
  void (*drop_other)(HANDLE);
};

void WaitForOther(Victim* v) { WaitForSingleObject(v->other, INFINITE); }

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledThread : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledThread, UnwindsAtItsWaitAndTakesItsHandleWithIt) {
  const KillCase& kc = GetParam();
  Victim v;
  InitializeCriticalSection(&v.cs);
  v.wait = kc.wait;
  if (kc.make_other) v.other = kc.make_other();

  HANDLE h = Start(VictimBody, &v);
  ASSERT_TRUE(vstest::WaitUntil([&] { return v.waiting.load(); }));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(TerminateThread(h, 77));
  // The thread has unwound by the time the kill returns, and its handle went with it: a later
  // kill finds nothing to end.
  ExpectGone(h);

  // Destructors ran, the code after the wait did not.
  EXPECT_TRUE(v.cleaned);
  EXPECT_FALSE(v.ran_after_wait);
  // The critical section it held is usable again.
  EXPECT_TRUE(vstest::WaitUntil([&] {
    if (!TryEnterCriticalSection(&v.cs)) return false;
    LeaveCriticalSection(&v.cs);
    return true;
  }));
  if (kc.drop_other) kc.drop_other(v.other);
  DeleteCriticalSection(&v.cs);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, KilledThread,
    ::testing::Values(
        KillCase{"Sleep", [](Victim*) { Sleep(INFINITE); }, nullptr, nullptr},
        KillCase{"SleepLoop", [](Victim*) { for (;;) Sleep(20); }, nullptr, nullptr},
        KillCase{"ThreadHandle", WaitForOther, [] { return Start(Blocker, nullptr); },
                 [](HANDLE h) { TerminateThread(h, 1); }},
        KillCase{"OwnedMutex", WaitForOther, [] { return CreateMutexA(nullptr, TRUE, nullptr); },
                 [](HANDLE h) {
                   ReleaseMutex(h);
                   CloseHandle(h);
                 }},
        KillCase{"EmptySemaphore", WaitForOther,
                 [] { return CreateSemaphoreA(nullptr, 0, 1, nullptr); },
                 [](HANDLE h) { CloseHandle(h); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A thread that never reaches a wait of the layer cannot be ended: the kill says so rather than
// report a thread ended that still runs.
TEST(Threads, AKillThatCannotEndTheThreadFails) {
  struct Spin {
    std::atomic<bool> running{false};
    std::atomic<bool> go_on{true};
  } spin;
  HANDLE h = Start(
      [](void* p) {
        auto* s = static_cast<Spin*>(p);
        s->running = true;
        while (s->go_on) std::this_thread::yield();
      },
      &spin);
  ASSERT_TRUE(vstest::WaitUntil([&] { return spin.running.load(); }));
  SetLastError(0);
  EXPECT_FALSE(TerminateThread(h, 3));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 3u) << "its handle reads ended all the same";
  // It is still the thread's: it goes when the thread does end.
  spin.go_on = false;
  EXPECT_TRUE(vstest::WaitUntil([h] {
    DWORD c;
    return !GetExitCodeThread(h, &c);
  }));
}

// ---- cancelled synchronous I/O ------------------------------------------------------------

struct PendingCall {
  std::atomic<int> calls{0};        // calls begun
  std::atomic<bool> waiting{false};  // the current call waits
  std::atomic<bool> ended_seen{false};
  std::atomic<bool> next_ended{true};
};

// Two calls in turn: the first waits until something ends it; the second reads whether it was
// ended as it began.
void TwoCalls(void* p) {
  auto* c = static_cast<PendingCall*>(p);
  {
    plat::SynchronousIo io;
    c->calls++;
    c->waiting = true;
    while (!io.Ended()) std::this_thread::yield();
    c->waiting = false;
    c->ended_seen = true;
  }
  plat::SynchronousIo next;
  c->next_ended = next.Ended();
  c->calls++;
}

TEST(SynchronousIo, ACancelEndsThePendingCallOnlyAndNeedsOne) {
  PendingCall call;
  HANDLE h = Start([](void*) { Sleep(INFINITE); }, nullptr);
  // Nothing pending: nothing to cancel.
  SetLastError(0);
  EXPECT_FALSE(CancelSynchronousIo(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
  TerminateThread(h, 0);
  EXPECT_FALSE(CancelSynchronousIo(nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

  h = Start(TwoCalls, &call);
  ASSERT_TRUE(vstest::WaitUntil([&] { return call.waiting.load(); }));
  EXPECT_TRUE(CancelSynchronousIo(h));
  ASSERT_TRUE(vstest::WaitUntil([&] { return call.calls == 2; }));
  EXPECT_TRUE(call.ended_seen);
  EXPECT_FALSE(call.next_ended) << "a later call is not cancelled";
  EXPECT_TRUE(Ended(h));

  // A killed thread's call reads ended too; a thread the layer did not start never does.
  PendingCall killed;
  h = Start(TwoCalls, &killed);
  ASSERT_TRUE(vstest::WaitUntil([&] { return killed.waiting.load(); }));
  std::thread kill([h] { TerminateThread(h, 0); });
  ASSERT_TRUE(vstest::WaitUntil([&] { return killed.ended_seen.load(); }));
  kill.join();
  plat::SynchronousIo outside;
  EXPECT_FALSE(outside.Ended());
}

// A call that only a kill ends is no pending I/O for a cancel; made within a call that a cancel
// ends, it ends with that call.
TEST(SynchronousIo, ACallThatOnlyAKillEndsIsEndedByACancelOfTheCallItIsPartOf) {
  struct Calls {
    std::atomic<int> waiting{0};
    std::atomic<bool> go_on{false};
    std::atomic<bool> lookup_ended{true};
    std::atomic<bool> inner_ended{false};
  } calls;
  HANDLE h = Start(
      [](void* p) {
        auto* c = static_cast<Calls*>(p);
        {
          plat::SynchronousIo lookup(false);
          c->waiting = 1;
          while (!c->go_on) std::this_thread::yield();
          c->lookup_ended = lookup.Ended();
        }
        plat::SynchronousIo print;
        plat::SynchronousIo lookup(false);
        c->waiting = 2;
        while (!lookup.Ended()) std::this_thread::yield();
        c->inner_ended = true;
      },
      &calls);
  ASSERT_TRUE(vstest::WaitUntil([&] { return calls.waiting == 1; }));
  SetLastError(0);
  EXPECT_FALSE(CancelSynchronousIo(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_FOUND));
  calls.go_on = true;
  ASSERT_TRUE(vstest::WaitUntil([&] { return calls.waiting == 2; }));
  EXPECT_FALSE(calls.lookup_ended);
  EXPECT_TRUE(CancelSynchronousIo(h));
  EXPECT_TRUE(vstest::WaitUntil([&] { return calls.inner_ended.load(); }));
  EXPECT_TRUE(Ended(h));
}

// ---- critical sections and interlocked operations ----------------------------------------

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));

  auto other_can_enter = [&] {
    bool got = false;
    std::thread t([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    });
    t.join();
    return got;
  };
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(other_can_enter());  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(other_can_enter());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SerialisesUpdates) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long long counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        EnterCriticalSection(&cs);
        counter = counter + 1;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, CountsAcrossThreadsAndReturnsWhatWindowsReturns) {
  LONG volatile n = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        InterlockedIncrement(&n);
        InterlockedExchangeAdd(&n, 2);
        InterlockedDecrement(&n);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(n, 160000);

  EXPECT_EQ(InterlockedExchange(&n, 5), 160000);
  EXPECT_EQ(InterlockedCompareExchange(&n, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(n, 5);
  EXPECT_EQ(InterlockedCompareExchange(&n, 9, 5), 5);  // match: replaced
  EXPECT_EQ(n, 9);
  EXPECT_EQ(InterlockedExchangeAdd(&n, -10), 9);
  EXPECT_EQ(InterlockedIncrement(&n), 0);
  n = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&n), INT32_MIN);  // wraps like the 32-bit word it is
  EXPECT_EQ(InterlockedDecrement(&n), INT32_MAX);
}

}  // namespace
