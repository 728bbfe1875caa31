// The template thread module in a slot of its own, on a sped-up layer clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "batprnlist.h"
#include "debuglog.h"
#include "dispthread.h"
#include "logtext.h"
#include "sharedmem.h"
#include "testsupport.h"
#include "threadslot.h"
#include "threadtemplate.h"

namespace {

const int kSlot = 6;

class Template : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ThreadSlots_Clear();
    SharedMem_Init();
  }
  void TearDown() override {
    g_ThreadSlots[kSlot].StopRequest = 1;
    WaitEnded();
    SharedMem_Term();
    ThreadSlots_Clear();
    SetDebugLogFolder("");
  }

  static void Add(const char* id) {
    BatPrnJob j;
    memset(&j, 0, sizeof(j));
    strcpy(j.PrnReqID, id);
    ASSERT_EQ(BatPrnList_Add(&j), 0);
  }

  static BatPrnJob Job(const std::string& id) {
    BatPrnJob out;
    memset(&out, 0xEE, sizeof(out));
    EnterCriticalSection(&g_BatPrnListLock);
    for (DataListNode* n = g_BatPrnList; n != nullptr; n = n->next) {
      const BatPrnJob* j = static_cast<const BatPrnJob*>(n->data);
      if (j != nullptr && id == j->PrnReqID) out = *j;
    }
    LeaveCriticalSection(&g_BatPrnListLock);
    return out;
  }

  // Waits in real time, bounded; false when `done` never came true.
  template <class F>
  static bool WaitFor(F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static bool WaitEnded() {
    if (g_ThreadSlots[kSlot].hThread.load() == nullptr) return true;
    return WaitFor([] { return g_ThreadSlots[kSlot].Status == 4; });
  }

  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::TempDir dir_;
  vstest::FastClock clock_{vstest::kThreadClockFactor};
};

}  // namespace

TEST_F(Template, EmptyListEndsAtOnce) {
  ASSERT_EQ(Make_ThreadTemplate(kSlot), 0);
  ASSERT_TRUE(WaitEnded());
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド処理"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド データがない為終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "サブスレッド作成"), 0);
}

TEST_F(Template, JobRunsTheWholeTestLoopAndIsWrittenBack) {
  Add("J1");
  DWORD t0 = GetTickCount();
  ASSERT_EQ(Make_ThreadTemplate(kSlot), 0);
  // The runner refreshes its owner's alive tick once the sub-thread has started: the one job's
  // test loop is all that is left, and its hundred layer seconds may pass faster.
  ASSERT_TRUE(WaitFor([] { return g_ThreadSlots[kSlot].AliveTick != 0; }));
  {
    vstest::FastClock loop(200);
    ASSERT_TRUE(WaitEnded());
  }
  DWORD elapsed = GetTickCount() - t0;

  BatPrnJob j = Job("J1");
  EXPECT_EQ(j.ErrCode, 0);
  EXPECT_EQ(j.DataMakeState, BATPRN_STATE_DONE);
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "ThreadTmplateスレッド テストカウント="), 101);
  EXPECT_EQ(vstest::CountLines(log, "ThreadTmplateスレッド テストカウント=100"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド共有メモリ読み込み =0"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド 共有メモリ書き込み =0"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateサブスレッド実行終了 res=0 エラーコード=0"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド データがない為終了"), 1);
  // 5150 sleeps of 20 ms in the test loop.
  EXPECT_GE(elapsed, 5150u * 20u);
}

// A thread marks itself started only after its first sleep: the control's release, which stops
// the threads whose slots say they run, must not miss one that has only just been started.
TEST_F(Template, AReleaseRightAfterTheStartStopsTheNewThread) {
  Add("J1");
  ASSERT_EQ(Make_ThreadTemplate(kSlot), 0);
  EXPECT_NE(g_ThreadSlots[kSlot].Status.load(), 0);
  EXPECT_EQ(StopAllThreads(10000), 0);
  EXPECT_EQ(g_ThreadSlots[kSlot].StopRequest, THREADSLOT_STOP_RELEASE);
  EXPECT_EQ(g_ThreadSlots[kSlot].Status, 4);
}

TEST_F(Template, StopRequestEndsTheTestLoopWithoutAForcedEnd) {
  Add("J1");
  Add("J2");
  ASSERT_EQ(Make_ThreadTemplate(kSlot), 0);
  // The runner refreshes its owner's alive tick while the sub-thread runs.
  ASSERT_TRUE(WaitFor([] { return g_ThreadSlots[kSlot].AliveTick != 0; }));
  g_ThreadSlots[kSlot].StopRequest = 1;
  ASSERT_TRUE(WaitEnded());

  BatPrnJob j1 = Job("J1");
  EXPECT_EQ(j1.ErrCode, -9);
  EXPECT_EQ(j1.DataMakeState, BATPRN_STATE_DONE);
  EXPECT_EQ(Job("J2").DataMakeState, BATPRN_STATE_WAIT);
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "Templateサブスレッド強制終了"), 0);
  EXPECT_EQ(vstest::CountLines(log, "Templateサブスレッド実行終了 res=-9 エラーコード=-9"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド 終了指示の為、終了"), 1);
  EXPECT_LT(vstest::CountLines(log, "ThreadTmplateスレッド テストカウント="), 101);
  if (HasFailure()) fprintf(stderr, "%s\n", log.c_str());
}

TEST_F(Template, SubThreadWithoutJobHonoursTheStopRequest) {
  ThreadSlot_Reset(kSlot);
  g_ThreadSlots[kSlot].StopRequest = 1;
  EXPECT_EQ(RunTemplateSubThread(kSlot), -9);
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "Templateスレッド処理"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Templateサブスレッド強制終了"), 0);
}
