// Loading the library sets the x87 control word of the loading thread: checked in a child
// process that has not loaded it before, with every floating-point exception unmasked first.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>

#include "testsupport.h"

namespace {

#if defined(__i386__) || defined(__x86_64__)

const int kTrapped = 42;

unsigned short ControlWord() {
  unsigned short cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

void SetControlWord(unsigned short cw) { __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw)); }

void OnTrap(int) { _exit(kTrapped); }

struct Outcome {
  int exit_code = -1;
  unsigned short cw = 0;
  int infinite = 0;
};

// In a child: unmask all six exceptions, optionally load the library, report the control word,
// then divide by zero on the x87 unit.
Outcome RunChild(bool load, const std::string& root) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    signal(SIGFPE, OnTrap);
    setenv("VS_PLAT_ROOT", root.c_str(), 1);
    SetControlWord(0x0340);
    if (load) {
      std::string lib = std::string(getenv("VS_TEST_BIN_DIR")) + "/sigmora/Sigmora.so";
      if (dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) _exit(3);
    }
    unsigned short cw = ControlWord();
    volatile long double one = 1, zero = 0;
    long double r = one / zero;
    __asm__ __volatile__("fwait");
    int inf = std::isinf(r) ? 1 : 0;
    if (write(fds[1], &cw, sizeof cw) != sizeof cw || write(fds[1], &inf, sizeof inf) != sizeof inf) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
  if (o.exit_code == 0) {
    EXPECT_EQ(read(fds[0], &o.cw, sizeof o.cw), (ssize_t)sizeof o.cw);
    EXPECT_EQ(read(fds[0], &o.infinite, sizeof o.infinite), (ssize_t)sizeof o.infinite);
  }
  close(fds[0]);
  return o;
}

TEST(FpuControlWord, LoadingMasksEveryExceptionSoDivisionByZeroGivesInfinity) {
  ASSERT_NE(getenv("VS_TEST_BIN_DIR"), nullptr);
  vstest::TempDir root;
  Outcome loaded = RunChild(true, root.path());
  EXPECT_EQ(loaded.exit_code, 0);
  // Bit 6 is reserved and always reads back as 1.
  EXPECT_EQ(loaded.cw & ~0x40, 0x133F);
  EXPECT_EQ(loaded.infinite, 1);

  // Without the library the same division traps: the check above is not vacuous.
  EXPECT_EQ(RunChild(false, root.path()).exit_code, kTrapped);
}

#else

TEST(FpuControlWord, OnlyOnX86) { GTEST_SKIP() << "the x87 control word exists only on x86"; }

#endif

}  // namespace
