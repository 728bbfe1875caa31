// The job loop of the batch print run's stages (creation, download, print, result): claim the
// stage's next job in the job list, read a copy, work on it, mark the stage done in it, write it
// back, look at the slot's stop request, sleep a millisecond. Each stage gives its query kinds,
// its work on one job and its log texts:
//
//   const StageLoop kStage = {BATPRN_FIND_MAKE, &BatPrnJob::DataMakeState, {0, 0}, MakeWork,
//                             {nullptr, "... =%d", "... =%d", "... ended", "... stopped", nullptr}, 0};
//   StageLoop_Run(slot, &kStage, nullptr);
#pragma once

#include <cstdint>

#include "batprnlist.h"

struct StageTexts {
  const char* claimed;  // after a claim (null: no line)
  const char* read;     // with the read's result (%d)
  const char* written;  // with the write's result (%d)
  const char* noneLeft; // the stage ends: nothing left for it
  const char* stopped;  // the stage ends on its stop request
  const char* draining; // a draining stage took its stop request (with drainKind only)
  // The stage's thread was ended by force: one line for the job in hand and one for each job
  // still due that it leaves undone, with the job's identifier (%s). Null: no lines.
  const char* cut;
};

struct StageLoop {
  int claimKind;                   // the query that claims the stage's next job
  int32_t BatPrnJob::*stageState;  // the state word the claim set, done after the work
  // The stage ends when none of these queries finds anything, once nothing is left to claim
  // (0: unused; none at all: it ends as soon as nothing is left to claim).
  int leftKinds[2];
  // The work on the job copy; `context` is the one given to StageLoop_Run, `passTick` the tick
  // taken at the start of the pass that claimed the job.
  void (*work)(int slot, void* context, BatPrnJob* job, DWORD passTick);
  StageTexts texts;
  // 0: on its stop request the stage ends after the job at hand, and claims none after the
  // request was raised. Otherwise (the stage's stop is raised after those of the stages that
  // feed it) it goes on claiming
  // the jobs of this kind until none is due and no other stage holds a job that could still
  // become due, and only then ends.
  int drainKind;
};

// Runs the loop until the stage ends; 0.
int StageLoop_Run(int slot, const StageLoop* stage, void* context);
