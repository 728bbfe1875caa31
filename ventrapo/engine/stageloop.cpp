// The stages' shared job loop.
#include "stageloop.h"

#include <cstring>

#include "debuglog.h"
#include "testhold.h"
#include "threadslot.h"

namespace {

// Once nothing is left to claim: is there nothing at all left for the stage?
bool NothingLeft(const StageLoop* stage) {
  for (int kind : stage->leftKinds) {
    if (kind == 0) continue;
    if (BatPrnList_Peek(kind, nullptr, nullptr) != 0) return false;
  }
  return true;
}

// A forced end of the stage's thread unwinds the loop from its next wait, past the rest of the
// job in hand. The stage then names what it leaves undone: the job in hand, and each job still
// due for it (after its stop request: the jobs it would still have drained). Those are claimed
// as the walk goes, for nobody is left to work on them.
struct ForcedEndNotice {
  int slot;
  const StageLoop* stage;
  char inHand[sizeof(BatPrnJob::PrnReqID)] = {};  // the identifier of the job in hand, if any
  bool returned = false;

  ~ForcedEndNotice() {
    const char* cut = stage->texts.cut;
    if (returned || cut == nullptr) return;
    if (inHand[0]) DebugLog(cut, inHand);
    int stop = 0;
    ThreadSlot_GetStopRequest(slot, &stop);
    const int kind = stop != 0 && stage->drainKind != 0 ? stage->drainKind : stage->claimKind;
    DataListNode* ref = nullptr;
    int32_t uqid = 0;
    while (BatPrnList_Take(kind, &ref, &uqid) == -1) {
      BatPrnJob job;
      memset(&job, 0, sizeof(job));
      if (BatPrnList_Read(ref, &job, uqid) == 0) DebugLog(cut, job.PrnReqID);
    }
  }
};

}  // namespace

int StageLoop_Run(int slot, const StageLoop* stage, void* context) {
  const StageTexts& t = stage->texts;
  ForcedEndNotice notice{slot, stage};
  bool draining = false;
  for (;;) {
    DWORD passTick = GetTickCount();
    DataListNode* ref = nullptr;
    int32_t uqid = 0;
    // A stage that ends on its stop claims nothing once the stop is raised, checked in the same
    // hold of the list lock as the claim. A draining stage relies on it: once it has seen its
    // own stop (raised after those of the stages before it) and no job in work, no job can
    // become due for it later.
    const std::atomic<int32_t>* gate = nullptr;
    if (stage->drainKind == 0 && ThreadSlot_CheckIndex(slot) == 0) gate = &g_ThreadSlots[slot].StopRequest;
    if (BatPrnList_TakeUnlessStopped(draining ? stage->drainKind : stage->claimKind, &ref, &uqid, gate) == -1) {
      if (t.claimed) DebugLog("%s", t.claimed);
      BatPrnJob job;
      memset(&job, 0, sizeof(job));
      int read = BatPrnList_Read(ref, &job, uqid);
      DebugLog(t.read, read);
      // A record that could not be read is not written over with an empty one.
      if (read == 0) {
        memcpy(notice.inHand, job.PrnReqID, sizeof(notice.inHand));
        notice.inHand[sizeof(notice.inHand) - 1] = 0;
        stage->work(slot, context, &job, passTick);
        notice.inHand[0] = 0;
        job.*(stage->stageState) = BATPRN_STATE_DONE;
        int written = BatPrnList_Write(ref, &job, uqid);
        DebugLog(t.written, written);
      }
    } else if (NothingLeft(stage)) {
      DebugLog("%s", t.noneLeft);
      break;
    } else if (draining) {
      TestHold_At(TESTHOLD_STAGE_DRAIN_LOOK);
      // The other stages have put down every job they held: nothing more can become due. A job
      // put down since the claim above failed is due now, and taken at the next pass.
      if (BatPrnList_Peek(BATPRN_FIND_IN_WORK, nullptr, nullptr) == 0 &&
          BatPrnList_Peek(stage->drainKind, nullptr, nullptr) == 0) {
        DebugLog("%s", t.stopped);
        break;
      }
    }
    if (!draining) {
      int stop = 0;
      ThreadSlot_GetStopRequest(slot, &stop);
      if (stop && stage->drainKind == 0) {
        DebugLog("%s", t.stopped);
        break;
      }
      if (stop) {
        DebugLog("%s", t.draining);
        draining = true;
      }
    }
    Sleep(1);
  }
  notice.returned = true;
  return 0;
}
