// The sub-thread runner and the worker-thread starters, on a sped-up layer clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debuglog.h"
#include "logtext.h"
#include "subthreaddata.h"
#include "testsupport.h"
#include "threadslot.h"
#include "threadstart.h"
#include "waituntil.h"

namespace {

// Work functions the runner's cases use. OutValue tells the test what the work saw.
int WorkReturns7(SubThreadCtl*) { return 7; }

int WorkHonoursCancel(SubThreadCtl* ctl) {
  for (int polls = 0;; polls++) {
    SubThreadCtl_SetAliveTick(ctl);
    int cancel = 0;
    SubThreadCtl_GetCancel(ctl, &cancel);
    if (cancel) {
      ctl->OutValue = polls;
      return -9;
    }
    Sleep(20);
  }
}

// Never looks at the cancel; ends as soon as the runner has had its first look, which it marks
// by refreshing its owner's alive tick right after deciding on the cancel.
int WorkEndsAfterTheRunnersFirstLook(SubThreadCtl* ctl) {
  while (g_ThreadSlots[ctl->OwnerSlot].AliveTick.load() == 0) Sleep(20);
  return 5;
}

// Never looks at the cancel; ends by itself after five polls.
int WorkOfFivePolls(SubThreadCtl*) {
  for (int i = 0; i < 5; i++) Sleep(20);
  return 5;
}

int WorkIgnoresCancel(SubThreadCtl*) {
  for (;;) Sleep(20);
}

// Ignores the cancel; halfway through the grace it raises its owner's stop request as well.
// Counts its own 20 ms polls after the cancel until it is ended.
std::atomic<int> g_pollsAfterCancel{-1};
int WorkStopsOwnerDuringGrace(SubThreadCtl* ctl) {
  for (;;) {
    if (g_pollsAfterCancel < 0 && ctl->Cancel) g_pollsAfterCancel = 0;
    if (g_pollsAfterCancel >= 0 && ++g_pollsAfterCancel == 250)
      g_ThreadSlots[ctl->OwnerSlot].StopRequest = 1;
    Sleep(20);
  }
}

void NeverSignals(SubThreadCtl*) {
  for (;;) Sleep(20);
}

// Data of a sub-thread that counts its live copies.
std::atomic<int> g_liveData{0};
struct CountedData {
  CountedData() { g_liveData++; }
  CountedData(const CountedData&) { g_liveData++; }
  CountedData& operator=(const CountedData&) = default;
  ~CountedData() { g_liveData--; }
};
void SubThread_Counted(SubThreadCtl* ctl) { SubThread_BodyShared<CountedData, WorkIgnoresCancel>(ctl); }

// An owner thread of slot 7 that runs one such sub-thread and gives up its share after it.
void OwnerOfCountedData(void*) {
  int work = 0;
  CountedData data;
  SubThreadData_RunCopy(7, "owned", SubThread_Counted, 180000, &data, &work);
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    ThreadSlots_Clear();
    SetDebugLogFolder((dir_.path() + "/").c_str());
  }
  void TearDown() override { SetDebugLogFolder(""); }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::FastClock fast_{vstest::kThreadClockFactor};
  vstest::TempDir dir_;
};

}  // namespace

TEST_F(Runner, ResultsByHowTheSubThreadEnds) {
  struct Case {
    const char* name;
    SubThreadProc proc;
    int timeout;
    int stop;
    int cancelingStop;
    int res;
    int result;
    bool timeout_line, forced_line;
  } cases[] = {
      {"ends", SubThread_Body<WorkReturns7>, 180000, 0, 0, 0, 7, false, false},
      {"cancelled", SubThread_Body<WorkHonoursCancel>, 5, 0, 0, -9, -9, true, false},
      {"ignores", SubThread_Body<WorkIgnoresCancel>, 5, 0, 0, -10, 0, true, true},
      {"stopped", SubThread_Body<WorkHonoursCancel>, 180000, 1, 0, -9, -9, false, false},
      {"released", SubThread_Body<WorkHonoursCancel>, 180000, 2, 0, -9, -9, false, false},
      // A work that never reads the cancel and ends within the grace has done its work.
      {"finishes", SubThread_Body<WorkOfFivePolls>, 180000, 1, 0, 0, 5, false, false},
      // A record that only a release cancels runs on after the run's stop, until its time-out.
      {"runs on", SubThread_Body<WorkHonoursCancel>, 5, 1, 2, -9, -9, true, false},
      {"release", SubThread_Body<WorkHonoursCancel>, 180000, 2, 2, -9, -9, false, false},
  };
  for (const auto& k : cases) {
    // A sub-thread that ends by itself is timed against the grace, so its clock runs slower: a
    // loaded machine's delays then stay far below the 9 layer seconds.
    vstest::FastClock caseClock(k.res == -10 ? vstest::kThreadClockFactor : 2);
    ThreadSlot_Reset(2);
    g_ThreadSlots[2].StopRequest = k.stop;
    SubThreadCtl ctl;
    SubThreadCtl_Clear(&ctl);
    ctl.Proc = k.proc;
    ctl.TimeOut = k.timeout;
    strcpy(ctl.Name, k.name);
    ctl.OwnerSlot = 2;
    ctl.CancelingStop = k.cancelingStop;
    std::string before = Log();
    DWORD t0 = GetTickCount();
    EXPECT_EQ(RunSubThread(2, &ctl), k.res) << k.name;
    DWORD elapsed = GetTickCount() - t0;
    EXPECT_EQ(ctl.Result.load(), k.result) << k.name;
    if (k.res != 0) {
      EXPECT_NE(g_ThreadSlots[2].AliveTick.load(), 0u);  // refreshed while it ran
    }
    std::string log = Log().substr(before.size());
    std::string n = k.name;
    EXPECT_EQ(vstest::CountLines(log, n + "サブスレッド作成"), 1);
    EXPECT_EQ(vstest::CountLines(log, n + "サブスレッド実行開始"), 1);
    EXPECT_EQ(vstest::CountLines(log, n + "サブスレッド実行時間 タイムアウト"), k.timeout_line);
    EXPECT_EQ(vstest::CountLines(log, n + "サブスレッド強制終了"), k.forced_line);
    EXPECT_EQ(vstest::CountLines(log, n + "サブスレッド実行終了 res=" + std::to_string(k.res) +
                                          " エラーコード=" + std::to_string(k.result)),
              1);
    if (k.res == -10) {
      // 499 sleeps of 20 ms between the cancel and the forced end.
      EXPECT_GE(elapsed, 499u * 20u);
      EXPECT_EQ(ctl.Status.load(), 2);
    } else {
      EXPECT_EQ(ctl.Status.load(), 4);
      EXPECT_LT(elapsed, 9000u);
    }
  }
}

TEST_F(Runner, TimeOutZeroCancelsInTheFirstPoll) {
  // A work that never looks at the cancel ends right after the runner's first look; with a
  // time-out of 0 the cancel is raised in that look, before it ends. Read by the work, the
  // cancel makes the end an interruption; unread, the work was done and its answer stands.
  struct Case {
    SubThreadProc proc;
    int timeout;
    int res;
    int result;
    int cancel;
  } cases[] = {
      {SubThread_Body<WorkEndsAfterTheRunnersFirstLook>, 0, 0, 5, SUBTHREAD_CANCEL_RAISED},
      {SubThread_Body<WorkEndsAfterTheRunnersFirstLook>, 100000, 0, 5, SUBTHREAD_CANCEL_NONE},
      {SubThread_Body<WorkHonoursCancel>, 0, -9, -9, SUBTHREAD_CANCEL_SEEN},
  };
  for (const auto& k : cases) {
    ThreadSlot_Reset(3);  // no alive tick yet
    SubThreadCtl ctl;
    SubThreadCtl_Clear(&ctl);
    ctl.Proc = k.proc;
    ctl.TimeOut = k.timeout;
    ctl.OwnerSlot = 3;
    EXPECT_EQ(RunSubThread(3, &ctl), k.res) << k.timeout;
    EXPECT_EQ(ctl.Result.load(), k.result);
    EXPECT_EQ(ctl.Cancel.load(), k.cancel);
  }
}

TEST_F(Runner, StopRequestAfterTheTimeOutStartsNoSecondGrace) {
  g_pollsAfterCancel = -1;  // a repeat of the test starts counting afresh
  // The worker's count is set against the runner's: polls of 10 real ms keep a loaded machine's
  // wake-up delays small beside them.
  vstest::FastClock slower(2);
  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  ctl.Proc = SubThread_Body<WorkStopsOwnerDuringGrace>;
  ctl.TimeOut = 3;
  ctl.OwnerSlot = 4;
  EXPECT_EQ(RunSubThread(4, &ctl), -10);
  // One grace of 500 polls from the cancel, not a second one from the stop after 250, nor one
  // cut short at the stop. (The worker's own count lags the runner's on a loaded machine.)
  EXPECT_GT(g_pollsAfterCancel.load(), 300);
  EXPECT_LT(g_pollsAfterCancel.load(), 650);
  EXPECT_EQ(g_ThreadSlots[4].StopRequest.load(), 1);
}

TEST_F(Runner, NoThreadAndNoStartSignal) {
  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  EXPECT_EQ(RunSubThread(1, &ctl), -1);  // nothing to run
  ctl.Proc = NeverSignals;
  strcpy(ctl.Name, "silent");
  DWORD t0 = GetTickCount();
  EXPECT_EQ(RunSubThread(1, &ctl), -2);
  EXPECT_GE(GetTickCount() - t0, 500u * 20u);
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "silentサブスレッド作成"), 1);
  EXPECT_EQ(vstest::CountLines(log, "silentサブスレッド実行開始"), 0);
}

// A thread ended by force while its sub-thread runs: the sub-thread is ended with it, and the
// data that the two shared is freed by the time the forced end has taken effect.
TEST_F(Runner, AnOwnerEndedByForceTakesItsSubThreadAndTheirDataWithIt) {
  ThreadSlot_Reset(7);
  g_liveData = 0;
  HANDLE owner = (HANDLE)_beginthread(OwnerOfCountedData, 0, nullptr);
  ASSERT_NE(owner, (HANDLE)-1);
  // The runner has started the sub-thread and polls it.
  ASSERT_TRUE(vstest::WaitUntil([] { return g_ThreadSlots[7].AliveTick.load() != 0; })) << Log();
  EXPECT_EQ(g_liveData.load(), 2);  // the owner's own and the shared copy
  EXPECT_TRUE(TerminateThread(owner, 0));
  EXPECT_EQ(g_liveData.load(), 0);
  EXPECT_EQ(vstest::CountLines(Log(), "ownedサブスレッド強制終了"), 1);
}

namespace {

std::atomic<int> g_mainSlot{-1};
std::atomic<int> g_mainStatus{-1};
int RecordingMain(int slot) {
  g_mainSlot = slot;
  g_mainStatus = g_ThreadSlots[slot].Status.load();
  return 0;
}

void NeverTakesTheStartWord(void*) {
  for (;;) Sleep(20);
}

}  // namespace

TEST_F(Runner, StarterRunsTheMainFunctionInItsSlot) {
  std::atomic<int> moduleTimeOut{0};
  EXPECT_EQ(Make_WorkerThread<RecordingMain>(9, &moduleTimeOut), 0);
  EXPECT_EQ(moduleTimeOut.load(), 180000);
  EXPECT_NE(g_ThreadSlots[9].hThread.load(), nullptr);
  for (int i = 0; i < 5000 && g_ThreadSlots[9].Status.load() != 4; i++) Sleep(20);
  EXPECT_EQ(g_ThreadSlots[9].Status.load(), 4);
  EXPECT_EQ(g_mainSlot.load(), 9);
  EXPECT_EQ(g_mainStatus.load(), 2);
  EXPECT_NE(g_ThreadSlots[9].StartTick.load(), 0u);
}

TEST_F(Runner, StarterFailures) {
  std::atomic<int> moduleTimeOut{0};
  EXPECT_EQ(StartWorkerThread(5, &moduleTimeOut, nullptr), -1);
  EXPECT_EQ(moduleTimeOut.load(), 180000);
  EXPECT_EQ(g_ThreadSlots[5].hThread.load(), nullptr);
  DWORD t0 = GetTickCount();
  EXPECT_EQ(StartWorkerThread(5, nullptr, NeverTakesTheStartWord), -2);
  EXPECT_GE(GetTickCount() - t0, 500u * 20u);
  EXPECT_EQ(g_ThreadSlots[5].hThread.load(), nullptr);
}
