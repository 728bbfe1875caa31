// The job list: queries, claims from several threads, counts, and the generation check; the
// stages' job loop at a stop: a stage that ends on its stop claims nothing more, and a draining
// stage ends only once nothing can become due for it, so no job is printed after the result
// stage has ended and none that was printed goes unreported.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "batprnlist.h"
#include "debuglog.h"
#include "holdpoint.h"
#include "sharedmem.h"
#include "stageloop.h"
#include "testhold.h"
#include "testsupport.h"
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

class JobList : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ThreadSlots_Clear();
    SharedMem_Init();
  }
  void TearDown() override {
    SharedMem_Term();
    ThreadSlots_Clear();
    SetDebugLogFolder("");
  }

  static BatPrnJob Job(const char* id, int err = 0, int make = 0, int load = 0, int print = 0, int res = 0) {
    BatPrnJob j;
    memset(&j, 0, sizeof(j));
    snprintf(j.PrnReqID, sizeof(j.PrnReqID), "%s", id);
    j.ErrCode = err;
    j.DataMakeState = make;
    j.DataLoadState = load;
    j.PrintState = print;
    j.ResSendState = res;
    return j;
  }
  // The PrnReqID the query finds, "" when it finds nothing; the answer in *answer.
  static std::string Found(int kind, int claim, int* answer = nullptr) {
    DataListNode* ref = nullptr;
    int32_t uqid = -1;
    int r = BatPrnList_Find(kind, &ref, &uqid, claim);
    if (answer) *answer = r;
    if (r != -1) return "";
    BatPrnJob j;
    EXPECT_EQ(BatPrnList_Read(ref, &j, uqid), 0);
    return j.PrnReqID;
  }

  vstest::TempDir dir_;
};

TEST_F(JobList, EmptyListFindsNothingCountsNothingAndReadsNothing) {
  for (int kind = 1; kind <= 7; kind++) {
    int answer = 9;
    EXPECT_EQ(Found(kind, 1, &answer), "");
    EXPECT_EQ(answer, 0) << kind;
  }
  int32_t uqid = -1;
  int c[7] = {9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(BatPrnList_Stats(&uqid, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]), 0);
  EXPECT_EQ(uqid, 0);
  for (int v : c) EXPECT_EQ(v, 0);
  BatPrnJob j;
  EXPECT_EQ(BatPrnList_Read(nullptr, &j, 0), 1);
}

TEST_F(JobList, EachQueryKindFindsTheFirstJobDueAndOnlyTheClaimingKindsClaim) {
  // In list order: a marker, one failed in creation, one waiting, one made, one downloaded,
  // one printed.
  ASSERT_EQ(BatPrnList_Add(&(const BatPrnJob&)Job("MARK", 171, 4, 4, 4, 4)), 0);
  BatPrnJob failed = Job("FAILED", 20, 4);
  BatPrnJob jobs[] = {failed, Job("WAIT"), Job("MADE", 0, 4), Job("LOADED", 0, 4, 4), Job("PRINTED", 0, 4, 4, 4)};
  for (auto& j : jobs) ASSERT_EQ(BatPrnList_Add(&j), 0);

  struct Case {
    int kind;
    const char* peek;
  } cases[] = {{1, "WAIT"}, {2, "MADE"}, {3, "LOADED"}, {4, "WAIT"}, {5, "MADE"}, {6, "FAILED"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Found(c.kind, 0), c.peek) << c.kind;
    EXPECT_EQ(Found(c.kind, 0), c.peek) << "a peek claims nothing: " << c.kind;
  }
  int answer = 0;
  EXPECT_EQ(Found(7, 0, &answer), "");
  EXPECT_EQ(answer, 1);

  // Claims move each stage on to the next job due.
  EXPECT_EQ(Found(1, 1), "WAIT");
  EXPECT_EQ(Found(1, 1), "");
  EXPECT_EQ(Found(4, 0), "WAIT");  // taken for creation, not yet downloaded: still to be made or loaded
  EXPECT_EQ(Found(6, 1), "FAILED");
  EXPECT_EQ(Found(6, 1), "PRINTED");
  EXPECT_EQ(Found(6, 1), "");
  EXPECT_EQ(Found(7, 0, &answer), "");
  EXPECT_EQ(answer, 1);  // WAIT, MADE and LOADED are not reported yet

  int32_t uqid;
  int all, err, noexec, make, load, print, res;
  BatPrnList_Stats(&uqid, &all, &err, &noexec, &make, &load, &print, &res);
  EXPECT_EQ(all, 6);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(make, 5);  // MARK, FAILED, MADE, LOADED, PRINTED
  EXPECT_EQ(load, 3);
  EXPECT_EQ(print, 2);
  EXPECT_EQ(res, 1);    // only the marker: claims are state 1 until written back
  EXPECT_EQ(noexec, 1); // WAIT (its creation state is 1 now, which is no "done")
}

// The queries of a stopped run: what the result stage still reports (failed or printed, but
// not what the stop cut short) and whether another stage still holds a job.
TEST_F(JobList, AfterAStopOnlyFinishedJobsAreDueAndJobsInHandAreSeen) {
  BatPrnJob jobs[] = {Job("CUT9", -9, 4), Job("CUT10", -10, 4), Job("STOPPED", 32, 4, 4), Job("FAILED", 173, 4),
                      Job("PRINTED", 0, 4, 4, 4), Job("INPRINT", 0, 4, 4, 1), Job("REPORTING", 0, 4, 4, 4, 1)};
  for (auto& j : jobs) ASSERT_EQ(BatPrnList_Add(&j), 0);
  EXPECT_EQ(Found(BATPRN_FIND_RESULT, 0), "CUT9");
  EXPECT_EQ(Found(BATPRN_FIND_IN_WORK, 0), "INPRINT");
  EXPECT_EQ(Found(BATPRN_FIND_RESULT_FINISHED, 1), "FAILED");
  EXPECT_EQ(Found(BATPRN_FIND_RESULT_FINISHED, 1), "PRINTED");
  EXPECT_EQ(Found(BATPRN_FIND_RESULT_FINISHED, 1), "");
  EXPECT_EQ(Found(BATPRN_FIND_RESULT, 0), "CUT9");  // the claims took ResSendState

  // The print stage puts its job down: nothing is in hand any more.
  DataListNode* ref = nullptr;
  int32_t uqid = 0;
  ASSERT_EQ(BatPrnList_Peek(BATPRN_FIND_IN_WORK, &ref, &uqid), -1);
  BatPrnJob printed = Job("INPRINT", 0, 4, 4, 4);
  ASSERT_EQ(BatPrnList_Write(ref, &printed, uqid), 0);
  EXPECT_EQ(Found(BATPRN_FIND_IN_WORK, 0), "");
  EXPECT_EQ(Found(BATPRN_FIND_RESULT_FINISHED, 0), "INPRINT");
}

// The list answers from an index of the jobs due; a job written back with a state set back is
// due again, and every kind still answers what a walk of the list finds first.
TEST_F(JobList, AJobSetBackIsFoundAgainAsAWalkFindsIt) {
  BatPrnJob jobs[] = {Job("A"), Job("B"), Job("C")};
  for (auto& j : jobs) ASSERT_EQ(BatPrnList_Add(&j), 0);
  for (const char* id : {"A", "B", "C"}) EXPECT_EQ(Found(BATPRN_FIND_MAKE, 1), id);
  EXPECT_EQ(Found(BATPRN_FIND_MAKE, 0), "");

  DataListNode* refs[3] = {};
  EnterCriticalSection(&g_BatPrnListLock);
  int n = 0;
  for (DataListNode* rec = g_BatPrnList; rec != nullptr; rec = rec->next) refs[n++] = rec;
  LeaveCriticalSection(&g_BatPrnListLock);
  ASSERT_EQ(n, 3);
  int32_t uqid = 0;
  BatPrnList_Stats(&uqid, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  BatPrnJob c = Job("C", 0, 4);
  ASSERT_EQ(BatPrnList_Write(refs[2], &c, uqid), 0);
  BatPrnJob b = Job("B");  // set back: waiting for creation again
  ASSERT_EQ(BatPrnList_Write(refs[1], &b, uqid), 0);
  EXPECT_EQ(Found(BATPRN_FIND_LOAD, 0), "C");
  EXPECT_EQ(Found(BATPRN_FIND_MAKE, 0), "B");
  for (int kind = 1; kind <= BATPRN_FIND_KIND_MAX; kind++) {
    DataListNode* indexed = nullptr;
    DataListNode* walked = nullptr;
    EXPECT_EQ(BatPrnList_Peek(kind, &indexed, nullptr), BatPrnList_FindByWalk(kind, &walked)) << kind;
    EXPECT_EQ(indexed, walked) << kind;
  }
}

TEST_F(JobList, MarkersOnlyAreNeverDueAndCountAsDone) {
  for (const char* id : {"ERROR_ZEIMU", "INFO_ZANDAKA", "ERROR_MASTER"}) {
    BatPrnJob j = Job(id, 160, 4, 4, 4, 4);
    ASSERT_EQ(BatPrnList_Add(&j), 0);
  }
  for (int kind = 1; kind <= 7; kind++) {
    int answer = 9;
    EXPECT_EQ(Found(kind, 1, &answer), "") << kind;
    EXPECT_EQ(answer, 0) << kind;
  }
  int32_t uqid;
  int all, err, noexec, make, load, print, res;
  BatPrnList_Stats(&uqid, &all, &err, &noexec, &make, &load, &print, &res);
  EXPECT_EQ(all, 3);
  for (int v : {err, make, load, print, res}) EXPECT_EQ(v, 3);
  EXPECT_EQ(noexec, 0);
}

TEST_F(JobList, StageThreadsRunningTogetherNeverShareAJob) {
  const int kJobs = 300;
  for (int i = 0; i < kJobs; i++) {
    char id[16];
    snprintf(id, sizeof(id), "J%03d", i);
    BatPrnJob j = Job(id);
    ASSERT_EQ(BatPrnList_Add(&j), 0);
  }
  // claims[stage][job]: how often each stage took each job.
  std::vector<std::vector<std::atomic<int>>> claims(4);
  for (auto& v : claims) v = std::vector<std::atomic<int>>(kJobs);
  std::atomic<int> writeFailures{0};

  // Three threads per stage, all stages at once, as the run does: take, read, work on the copy,
  // set the own state to 4, write back.
  auto stage = [&](int s, int kind, int32_t BatPrnJob::*state) {
    for (;;) {
      DataListNode* ref;
      int32_t uqid;
      if (BatPrnList_Take(kind, &ref, &uqid) == -1) {
        BatPrnJob j;
        if (BatPrnList_Read(ref, &j, uqid) != 0) {
          writeFailures++;
          continue;
        }
        claims[s][atoi(j.PrnReqID + 1)]++;
        j.PrnPage++;  // a lost write-back would show as a page count below 4
        j.*state = BATPRN_STATE_DONE;
        if (BatPrnList_Write(ref, &j, uqid) != 0) writeFailures++;
        continue;
      }
      // Nothing due: end once nothing is left for this stage at all.
      if (kind == BATPRN_FIND_MAKE) return;
      if (kind == BATPRN_FIND_RESULT) {
        if (BatPrnList_Peek(BATPRN_FIND_UNREPORTED, nullptr, nullptr) == 0) return;
      } else if (BatPrnList_Peek(kind == BATPRN_FIND_LOAD ? BATPRN_FIND_MAKE_OR_LOAD : BATPRN_FIND_LOAD_OR_PRINT,
                                 nullptr, nullptr) == 0 &&
                 BatPrnList_Peek(BATPRN_FIND_MAKE_OR_LOAD, nullptr, nullptr) == 0) {
        return;
      }
      std::this_thread::yield();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; t++) {
    threads.emplace_back(stage, 0, BATPRN_FIND_MAKE, &BatPrnJob::DataMakeState);
    threads.emplace_back(stage, 1, BATPRN_FIND_LOAD, &BatPrnJob::DataLoadState);
    threads.emplace_back(stage, 2, BATPRN_FIND_PRINT, &BatPrnJob::PrintState);
    threads.emplace_back(stage, 3, BATPRN_FIND_RESULT, &BatPrnJob::ResSendState);
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(writeFailures, 0);
  for (int s = 0; s < 4; s++)
    for (int i = 0; i < kJobs; i++) ASSERT_EQ(claims[s][i].load(), 1) << "stage " << s << " job " << i;
  int32_t uqid;
  int all, err, noexec, make, load, print, res;
  BatPrnList_Stats(&uqid, &all, &err, &noexec, &make, &load, &print, &res);
  EXPECT_EQ(res, kJobs);
  for (DataListNode* rec = g_BatPrnList; rec; rec = rec->next)
    EXPECT_EQ(static_cast<BatPrnJob*>(rec->data)->PrnPage, 4) << static_cast<BatPrnJob*>(rec->data)->PrnReqID;
}

TEST_F(JobList, ACopyTakenBeforeAResetIsNeverWrittenBack) {
  BatPrnJob a = Job("OLD");
  ASSERT_EQ(BatPrnList_Add(&a), 0);
  DataListNode* ref;
  int32_t uqid;
  ASSERT_EQ(BatPrnList_Take(BATPRN_FIND_MAKE, &ref, &uqid), -1);
  EXPECT_EQ(uqid, 0);
  BatPrnJob copy;
  ASSERT_EQ(BatPrnList_Read(ref, &copy, uqid), 0);
  copy.DataMakeState = BATPRN_STATE_DONE;
  copy.ErrCode = 99;

  SharedMem_Reset();
  EXPECT_EQ(BatPrnList_Write(ref, &copy, uqid), 1);  // the list is empty now
  // The next run's list fills it again; the old copy is still refused, by its generation.
  BatPrnJob b = Job("NEW");
  ASSERT_EQ(BatPrnList_Add(&b), 0);
  EXPECT_EQ(BatPrnList_Write(ref, &copy, uqid), 2);
  EXPECT_EQ(BatPrnList_Write(g_BatPrnList, &copy, uqid), 2);
  EXPECT_EQ(BatPrnList_Read(g_BatPrnList, &copy, uqid), 2);

  BatPrnJob now;
  DataListNode* ref2;
  int32_t uqid2;
  ASSERT_EQ(BatPrnList_Take(BATPRN_FIND_MAKE, &ref2, &uqid2), -1);
  EXPECT_EQ(uqid2, 1);
  ASSERT_EQ(BatPrnList_Read(ref2, &now, uqid2), 0);
  EXPECT_STREQ(now.PrnReqID, "NEW");
  EXPECT_EQ(now.ErrCode, 0);
  EXPECT_EQ(now.DataMakeState, BATPRN_STATE_TAKEN);

  // A reference that is no record of the list is refused, not written through.
  BatPrnJob outside;
  EXPECT_EQ(BatPrnList_Write(reinterpret_cast<DataListNode*>(&outside), &now, uqid2), 3);
}

// The print stage was asked to stop before it claimed the downloaded job: it never prints it,
// for the result stage may already have ended.
TEST_F(JobList, AStageAskedToStopClaimsNoFurtherJob) {
  BatPrnJob due = Job("DUE", 0, BATPRN_STATE_DONE, BATPRN_STATE_DONE, BATPRN_STATE_WAIT);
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
TEST_F(JobList, ADrainTakesAJobPutDownAsItLooksWhetherAStageHoldsOne) {
  BatPrnJob printing = Job("PRINTING", 0, BATPRN_STATE_DONE, BATPRN_STATE_DONE, BATPRN_STATE_TAKEN);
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
