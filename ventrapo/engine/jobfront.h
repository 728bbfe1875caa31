// The job front: which job the page's job commands have started last, and what its front thread
// (the batch print run's, the PDF download's, the printer inventory's) is doing.
//
// Every job command that is taken starts a job with a number of its own. The job front word
// holds that number and the job's phase. A front thread knows its job's number; once a later
// command has taken the job over, the front thread writes nothing more on the panel, does not
// end the run for the page, and stops as its stop button would stop it. So a job that is taken
// over never speaks for the job that took it, and the new job can show its own panel at once.
//
// Only one job works at a time: its threads share the job list, the display request block and
// slots 0-5. A command is taken when no job works, when the job only waits for a click on its
// last screen (it ends at its next check), or when the job works but its panel was closed (it
// stops and drains first). The new job's front thread then begins by waiting until no front
// thread of an earlier job lives (JobFront_Begin); meanwhile it runs in a slot of its own (7-15)
// and the earlier job keeps its slots.
//
//   page's thread (the command)                front thread of the job
//   int job = JobFront_Take(panelGone);        if (JobFront_Begin(slot, slots, n) != 0) return;
//   int slot = JobFront_Slot(kindSlot);        ...work; a job taken over stops: JobFront_Claimed()
//   JobFront_Hand(slot, job);                  JobFront_OnLastScreen(); ...wait for a click
//   if (starter(slot) != 0)                    JobFront_EndRun();  (the run's end for the page)
//     JobFront_NotStarted(job);                thread procedure, at its end: JobFront_Ended();
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Phases of the current job (the low two bits of the word; the job's number is above them).
#define JOBFRONT_NONE 0        // no job works: none was started, or the last one has ended
#define JOBFRONT_WORKING 1     // its front thread works, or waits to begin
#define JOBFRONT_LASTSCREEN 2  // its work is done; it only waits for a click on its last screen

// The job front word: the current job's number times 4, plus its phase.
extern std::atomic<int32_t> g_JobFront;
// Front threads of job commands that live (counted from the command until the thread ends).
extern std::atomic<int32_t> g_FrontThreads;

// The lock under which the word changes, a front thread writes the display request block, and
// the end of a run is told to the page (ExecDone): a job that is taken over does either
// entirely before the command that takes it over, or not at all. Never held across a wait.
std::recursive_mutex& JobFront_Lock(void);

// No job, no front thread: a new control's start (ThreadSlots_Clear), whatever a thread ended by
// force at the last release left.
void JobFront_Clear(void);
// The number of the job that the last command taken started (0: none yet).
int JobFront_Current(void);

// The command's side (the page's thread). The number of the new job, now the current job, or 0
// when the command is refused: a job works with its panel (`panelGone` false). A job on its
// last screen is claimed, and its front thread waited for up to 500 checks 20 ms apart. The new
// job's front thread counts as living from here on.
int JobFront_Take(bool panelGone);
// The slot the new job's front thread starts in: `kindSlot` (0 or 1) when no front thread of an
// earlier job lives, else the first of slots 7-15 without a living thread; -1 when none is free.
int JobFront_Slot(int kindSlot);
// The front thread started next in `slot` works for `job`.
void JobFront_Hand(int slot, int job);
// The job's front thread could not be started: the job is given up and the next command taken.
void JobFront_NotStarted(int job);

// The front thread's side.
//
// Its first step: the thread takes the job that its slot received. Then, while a front thread
// of an earlier job lives, it waits: the panel's stop button (the run ends for the page: 80),
// its close button, the slot's stop request (the control's release) or a later command that
// takes the job over end the job here (99), and it starts nothing. Then the job's settings go
// from `slot` into each slot of `jobSlots` (the slots the job's threads use). 0: the job starts.
// A front thread that no job command started (nothing was handed to its slot) starts at once.
int JobFront_Begin(int slot, const int* jobSlots, int count);
// Once its work is done (its other threads have ended and it starts or changes nothing that a
// next job uses), before it shows its last screen and waits for a click there:
//
//   JobFront_OnLastScreen();
//   ...the screen's display requests
//   for (;;) {
//     if (ownStopRequest || JobFront_Claimed()) return 99;
//     if (!DispReq_DisplayThreadThere()) return result;  // the panel was closed
//     if (DispReq_Clicked(1)) { JobFront_EndRun(); return result; }
//   }
void JobFront_OnLastScreen(void);
// A later command has taken the calling front thread's job over.
bool JobFront_Claimed(void);
// The run's end for the page (g_WorkerDone), unless the job was taken over: its end would read
// as the end of the new job. From here on a command is taken as after the job's end.
void JobFront_EndRun(void);
// Called by the front thread procedure at its end.
void JobFront_Ended(void);
