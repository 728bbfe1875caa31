// The stages' job loop at a stop: a stage that ends on its stop claims nothing more, and a
// draining stage ends only once nothing can become due for it, so no job is printed after the
// result stage has ended and none that was printed goes unreported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "batprnlist.h"
#include "holdpoint.h"
#include "sharedmem.h"
#include "stageloop.h"
#include "testhold.h"
#include "threadslot.h"

namespace {

const int kPrintSlot = 4, kResultSlot = 5;

// The stage's work: the job's identifier goes into the list that `context` points to.
void Record(int, void* context, BatPrnJob* job, DWORD) {
  static_cast<std::vector<std::string>*>(context)->push_back(job->PrnReqID);
}

const StageTexts kTexts = {nullptr, "read %d", "written %d", "none left", "stopped", "draining", nullptr};
// As the print stage and the result stage claim and end.
const StageLoop kPrintLike = {BATPRN_FIND_PRINT, &BatPrnJob::PrintState,
                              {BATPRN_FIND_MAKE_OR_LOAD, BATPRN_FIND_LOAD_OR_PRINT}, Record, kTexts, 0};
const StageLoop kResultLike = {BATPRN_FIND_RESULT, &BatPrnJob::ResSendState, {BATPRN_FIND_UNREPORTED, 0},
                               Record, kTexts, BATPRN_FIND_RESULT_FINISHED};

BatPrnJob Downloaded(const char* id, int printState) {
  BatPrnJob j;
  memset(&j, 0, sizeof(j));
  snprintf(j.PrnReqID, sizeof(j.PrnReqID), "%s", id);
  j.DataMakeState = BATPRN_STATE_DONE;
  j.DataLoadState = BATPRN_STATE_DONE;
  j.PrintState = printState;
  return j;
}

class StageLoopAtStop : public ::testing::Test {
 protected:
  void SetUp() override {
    ThreadSlots_Clear();
    SharedMem_Init();
  }
  void TearDown() override {
    SharedMem_Term();
    ThreadSlots_Clear();
  }
};

// The print stage was asked to stop before it claimed the downloaded job: it never prints it,
// for the result stage may already have ended.
TEST_F(StageLoopAtStop, AStageAskedToStopClaimsNoFurtherJob) {
  BatPrnJob due = Downloaded("DUE", BATPRN_STATE_WAIT);
  ASSERT_EQ(BatPrnList_Add(&due), 0);
  g_ThreadSlots[kPrintSlot].StopRequest = THREADSLOT_STOP_RUN;
  std::vector<std::string> printed;
  EXPECT_EQ(StageLoop_Run(kPrintSlot, &kPrintLike, &printed), 0);
  EXPECT_TRUE(printed.empty());
  DataListNode* ref = nullptr;
  EXPECT_EQ(BatPrnList_Peek(BATPRN_FIND_PRINT, &ref, nullptr), -1);  // still due
}

// The print stage puts its job down just as the draining result stage, having found nothing due,
// looks whether any stage still holds a job: the result stage reports it before it ends.
TEST_F(StageLoopAtStop, ADrainTakesAJobPutDownAsItLooksWhetherAStageHoldsOne) {
  BatPrnJob printing = Downloaded("PRINTING", BATPRN_STATE_TAKEN);
  ASSERT_EQ(BatPrnList_Add(&printing), 0);
  g_ThreadSlots[kResultSlot].StopRequest = THREADSLOT_STOP_RUN;
  std::vector<std::string> reported;
  HoldPoint hold(TESTHOLD_STAGE_DRAIN_LOOK);
  std::thread result([&reported] { StageLoop_Run(kResultSlot, &kResultLike, &reported); });
  bool held = hold.WaitHeld();
  if (held) {
    DataListNode* ref = nullptr;
    int32_t uqid = 0;
    EXPECT_EQ(BatPrnList_Peek(BATPRN_FIND_IN_WORK, &ref, &uqid), -1);
    BatPrnJob job;
    EXPECT_EQ(BatPrnList_Read(ref, &job, uqid), 0);
    job.PrintState = BATPRN_STATE_DONE;
    EXPECT_EQ(BatPrnList_Write(ref, &job, uqid), 0);
  }
  hold.Release();
  result.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(reported, std::vector<std::string>{"PRINTING"});
  EXPECT_EQ(BatPrnList_Peek(BATPRN_FIND_UNREPORTED, nullptr, nullptr), 0);
}

}  // namespace
