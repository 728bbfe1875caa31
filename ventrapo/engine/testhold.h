// For tests: a test may hold a thread at a named point of its work, so that an event it makes (a
// click, a job command, the control's release) falls between two steps that otherwise follow
// each other at once. The control itself never sets a hold; without one, a point costs a load.
//
//   TestHold_Set([](int point) { if (point == TESTHOLD_DISP_CLICKS) WaitForTheTestsEvent(); });
#pragma once

// A display thread begins.
#define TESTHOLD_DISP_START 4
// The display thread has read whether the run is over for the page (the end flags, the close
// button); it carries out the requests and, when the run is over, sets ExecDone next.
#define TESTHOLD_DISP_END_READ 1
// The display thread has carried out the requests; it takes the panel's clicks next.
#define TESTHOLD_DISP_CLICKS 2
// A job's front thread has made its last check of the wait for an earlier job; the job starts
// next.
#define TESTHOLD_JOB_START 3
// A draining stage found no job due for it; it looks whether any stage still holds one next.
#define TESTHOLD_STAGE_DRAIN_LOOK 5
// The display thread has taken a front thread's request (a screen change, a click reset or a
// redraw: its flag reads TAKEN) and carries it out next; the panel still shows what it showed.
#define TESTHOLD_DISP_REQUEST 6

typedef void (*TestHoldProc)(int point);

// Installs `hold` (null: none); it is called on the holding thread at each point.
void TestHold_Set(TestHoldProc hold);
void TestHold_At(int point);
