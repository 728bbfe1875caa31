// Named mutexes and semaphores: existence across the user's processes and within one,
// ownership, counting, and names that must not become paths.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform.h"
#include "testsupport.h"
#include "windows.h"

namespace {

// Every test gets its own root folder and its own prefix for system-wide names.
class NamedObjects : public ::testing::Test {
 protected:
  vstest::TempDir root_;
  vstest::ScopedEnv root_env_{"VS_PLAT_ROOT", root_.path()};
  vstest::ScopedEnv prefix_env_{"VS_PLAT_NAME_PREFIX",
                                "vstest" + std::to_string(getpid())};
};

// A child process, forked before the parent opens anything (so it inherits none of the
// parent's objects), that runs `body` when told to, reports one line through a pipe and then
// stays alive, holding whatever it opened, until it is killed or told to end.
class Child {
 public:
  explicit Child(const std::function<std::string()>& body) {
    int go[2], report[2], hold[2];
    if (pipe(go) != 0 || pipe(report) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(go[1]);
      close(report[0]);
      close(hold[1]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(1);
      std::string line = body() + "\n";
      (void)!write(report[1], line.data(), line.size());
      (void)!read(hold[0], &c, 1);  // returns when the parent closes its end
      _exit(0);
    }
    close(go[0]);
    close(report[1]);
    close(hold[0]);
    go_ = go[1];
    report_ = report[0];
    hold_ = hold[1];
  }

  ~Child() {
    if (pid_ > 0) End();
    if (report_ >= 0) close(report_);
    if (go_ >= 0) close(go_);
  }

  // Lets the child run its body and returns its line ("" when none comes within two minutes).
  std::string Run() {
    (void)!write(go_, "g", 1);
    return Report();
  }

  // The child's line, or "" when it does not come within two minutes (every test expects a
  // line, so the bound only turns a hang into a failure).
  std::string Report() {
    std::string line;
    pollfd p{report_, POLLIN, 0};
    while (poll(&p, 1, 120000) == 1) {
      char c;
      if (read(report_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  // Ends the child normally (its handles go as the process exits).
  void End() {
    if (hold_ >= 0) close(hold_);
    hold_ = -1;
    Reap();
  }

  void Kill() {
    kill(pid_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    if (pid_ <= 0) return;
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int go_ = -1;
  int report_ = -1;
  int hold_ = -1;
};

// ---- mutexes ------------------------------------------------------------------------------

TEST_F(NamedObjects, MutexExistsForTheSameProcessUntilItsLastHandleCloses) {
  HANDLE first = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

  HANDLE second = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_NE(second, first);

  // Names are case-sensitive and do not meet unnamed mutexes.
  HANDLE other = CreateMutexA(nullptr, FALSE, "PELBOPRNIT MUTEX");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  HANDLE unnamed = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  CloseHandle(other);
  CloseHandle(unnamed);

  EXPECT_TRUE(CloseHandle(first));
  HANDLE third = CreateMutexA(nullptr, FALSE, "pelboprnit mutex");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));  // `second` still open
  CloseHandle(second);
  CloseHandle(third);

  HANDLE again = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  CloseHandle(again);
}

TEST_F(NamedObjects, MutexSeenFromAnotherProcessAndFreedWhenThatProcessDies) {
  Child holder([] {
    HANDLE h = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
    return std::string(h && GetLastError() == ERROR_SUCCESS ? "created" : "failed");
  });
  auto look = [] {
    HANDLE m = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
    return std::string(!m ? "failed" : GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "new");
  };
  Child looker(look);
  ASSERT_EQ(holder.Run(), "created");

  HANDLE h = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  CloseHandle(h);

  holder.Kill();  // no clean-up runs in the child
  h = CreateMutexA(nullptr, TRUE, "pelboprnit mutex");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

  // And the other way round: another process sees ours.
  EXPECT_EQ(looker.Run(), "exists");
  CloseHandle(h);
  looker.End();
  Child late(look);
  EXPECT_EQ(late.Run(), "new");  // our handle closed, the looker gone: nobody holds it
}

TEST_F(NamedObjects, MutexOwnershipIsPerThreadAndReentrant) {
  vstest::FastClock fast(1000);
  HANDLE m = CreateMutexA(nullptr, TRUE, "owned");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner again: depth 2

  auto from_other_thread = [](const std::function<void()>& fn) { std::thread(fn).join(); };
  from_other_thread([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_TIMEOUT);  // 5 ms of real time
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
  });
  EXPECT_TRUE(ReleaseMutex(m));
  from_other_thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));  // no longer owned

  // A waiter gets the mutex as soon as the owner lets it go.
  std::atomic<bool> got{false};
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  std::thread waiter([&] {
    got = WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0;
    ReleaseMutex(m);
  });
  EXPECT_TRUE(ReleaseMutex(m));
  waiter.join();
  EXPECT_TRUE(got);

  // The second handle of a named mutex reaches the same mutex; asking for ownership on an
  // existing name gives none.
  HANDLE second = CreateMutexA(nullptr, TRUE, "owned");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(ReleaseMutex(second));
  ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  from_other_thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(second);
  CloseHandle(m);
}

TEST_F(NamedObjects, NamesNeverBecomePaths) {
  const std::string long_a(400, 'a');
  const std::string long_b = std::string(399, 'a') + "b";
  const char* names[] = {"../../escape", "a/b", "/tmp/abs", ".", "..", "x\\y",
                         "\x83\x5c\x83\x74\x83\x67",  // Shift-JIS text with a 0x5C trail byte
                         long_a.c_str(), long_b.c_str()};
  std::vector<HANDLE> handles;
  for (const char* name : names) {
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << name;  // every name is its own object
    handles.push_back(h);
  }
  // Everything stays inside the locks folder, one plain file per name plus the guard.
  std::set<std::string> top, locks;
  for (auto& e : std::filesystem::directory_iterator(root_.path()))
    top.insert(e.path().filename().string());
  EXPECT_EQ(top, std::set<std::string>{"locks"});
  for (auto& e : std::filesystem::directory_iterator(root_.path() + "/locks")) {
    EXPECT_TRUE(e.is_regular_file());
    std::string f = e.path().filename().string();
    EXPECT_LE(f.size(), 200u);
    locks.insert(f);
  }
  EXPECT_EQ(locks.size(), std::size(names) + 1);
  EXPECT_TRUE(locks.count("mutex-%2E%2E%2F%2E%2E%2Fescape"));
  EXPECT_FALSE(vstest::Exists("/tmp/abs.lock"));
  for (HANDLE h : handles) CloseHandle(h);
}

// ---- semaphores ---------------------------------------------------------------------------

std::string SemFile(const char* name) {
  return "/dev/shm/sem." + std::string(getenv("VS_PLAT_NAME_PREFIX")) + "-" +
         std::to_string(getuid()) + "-" + name;
}

TEST_F(NamedObjects, SemaphoreCountsInstancesAcrossProcesses) {
  Child other([] {
    HANDLE h = CreateSemaphoreA(nullptr, 50, 100, "Sigmora");  // counts of an opener ignored
    if (!h) return std::string("failed");
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    LONG previous = -1;
    ReleaseSemaphore(h, 1, &previous);
    return std::string(existed ? "exists " : "new ") + std::to_string(previous);
  });
  // The signing object's pattern: open (or create) with count 0, add one per live instance.
  HANDLE mine = CreateSemaphoreA(nullptr, 0, 100, "Sigmora");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(ReleaseSemaphore(mine, 1, nullptr));
  EXPECT_TRUE(vstest::Exists(SemFile("Sigmora")));

  EXPECT_EQ(other.Run(), "exists 1");

  // Two instances counted: both can be taken back, no third.
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(mine, 2, &previous));
  EXPECT_EQ(previous, 0);

  other.End();
  EXPECT_TRUE(vstest::Exists(SemFile("Sigmora")));  // we still hold it
  CloseHandle(mine);
  EXPECT_FALSE(vstest::Exists(SemFile("Sigmora")));  // last handle anywhere: removed

  // A fresh object starts from its initial count, not from the count left behind.
  mine = CreateSemaphoreA(nullptr, 0, 100, "Sigmora");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
  CloseHandle(mine);
}

TEST_F(NamedObjects, SemaphoreLeftByAKilledProcessIsReplaced) {
  Child crasher([] {
    HANDLE h = CreateSemaphoreA(nullptr, 0, 100, "Sigmora");
    if (!h || GetLastError() != ERROR_SUCCESS) return std::string("failed");
    ReleaseSemaphore(h, 3, nullptr);
    return std::string("counted");
  });
  ASSERT_EQ(crasher.Run(), "counted");
  crasher.Kill();
  EXPECT_TRUE(vstest::Exists(SemFile("Sigmora")));  // POSIX semaphores outlive processes

  HANDLE h = CreateSemaphoreA(nullptr, 1, 100, "Sigmora");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));  // nobody holds it: a new object
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);  // the dead process's 3 are gone
  CloseHandle(h);
  EXPECT_FALSE(vstest::Exists(SemFile("Sigmora")));
}

TEST_F(NamedObjects, SemaphoreLimitsAndWaitsWithinOneProcess) {
  vstest::FastClock fast(1000);
  struct Bad {
    LONG initial, maximum;
  };
  for (Bad b : {Bad{0, 0}, Bad{-1, 5}, Bad{6, 5}, Bad{0, -1}}) {
    SetLastError(0);
    EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, "limits"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }

  for (const char* name : {"limits", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name ? name : "unnamed");
    HANDLE s = CreateSemaphoreA(nullptr, 2, 3, name);
    ASSERT_NE(s, nullptr);
    LONG previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 2, &previous));  // 2 + 2 > 3
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(previous, -1);
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 2000), WAIT_TIMEOUT);  // 2 ms of real time

    // A timed wait is met by a release from another thread.
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ReleaseSemaphore(s, 1, nullptr);
    });
    // 1000 layer minutes, 60 s of real time: the bound only turns a hang into a failure.
    EXPECT_EQ(WaitForSingleObject(s, 60'000'000), WAIT_OBJECT_0);
    releaser.join();
    CloseHandle(s);
  }

  // A second handle in the same process: the existing object, its counts unchanged.
  HANDLE a = CreateSemaphoreA(nullptr, 1, 5, "shared");
  HANDLE b = CreateSemaphoreA(nullptr, 4, 5, "shared");
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(a));  // not a mutex
  EXPECT_FALSE(ReleaseSemaphore(nullptr, 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
}

}  // namespace
