// The display request block through which the worker threads ask the display thread (which the
// control runs, see control/dispmain.h) to change the status window, and through which it hands
// them the panel's clicks.
#pragma once

#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "windows.h"

#define DISP_MESSAGE_SIZE 1024

// The display request block (DispReq_Clear sets it all to 0).
extern std::atomic<int32_t> g_WorkerDone;
extern std::atomic<int32_t> g_WorkerDone2;
extern std::atomic<int32_t> g_Button3Click;
extern std::atomic<int32_t> g_Button2Click;
extern std::atomic<int32_t> g_Button1Click;
extern std::atomic<int32_t> g_ClickReset;
extern char g_DispMessage[DISP_MESSAGE_SIZE];
extern std::atomic<int32_t> g_SubProgressNow;
extern std::atomic<int32_t> g_SubProgressMax;
extern std::atomic<int32_t> g_ProgressNow;
extern std::atomic<int32_t> g_ProgressMax;
extern std::atomic<int32_t> g_DispReq_GamenMode;
extern std::atomic<int32_t> g_DispReq_ClickKeep;
extern std::atomic<int32_t> g_DispReq_Change;
extern std::atomic<int32_t> g_DispReq_Redraw;
extern std::atomic<int32_t> g_GamenStep;
extern std::atomic<int32_t> g_GamenMode;

// The display thread's own words.
extern std::atomic<HANDLE> g_MainThreadHandle;
// The job (JobFront_Current at its start) whose panel the display thread shows: it tells the
// page of that job's end only.
extern std::atomic<int32_t> g_MainThreadJob;
// Stop request of the display thread: set by the GamenMode put, read by the display thread.
extern std::atomic<int> g_MainStopReq;
extern std::atomic<int32_t> g_MainThreadRunning;

void DispReq_Clear(void);
// The clicks as the workers see them (g_Button1Click to g_Button3Click), all taken back.
void ClearWorkerClicks(void);
void ThreadMain_Clear(void);
// Stops every worker thread and then the display thread, waiting `ms` for the latter.
int StopAllThreads(int ms);

// A request flag (g_DispReq_Change, g_DispReq_Redraw, g_ClickReset) reads RAISED from the
// worker's raise until the display thread takes it, TAKEN while the display thread carries it
// out from what it read after taking it, and NONE once that is done. A raise while it is TAKEN
// makes it RAISED again: the display thread then carries it out once more at its next poll, so
// no request is lost and a waiting worker hears back only from a pass that read its values.
#define DISPREQ_NONE 0
#define DISPREQ_RAISED 1
#define DISPREQ_TAKEN 2

// A click flag (g_Button1Click to g_Button3Click) reads TAKEN once the display thread has taken
// the panel's click, and READ once a front thread has read it (DispReq_Clicked). A click reset
// forgets the clicks that were read; one taken and not read yet stays for the front thread: a
// stop clicked as the front thread moves on to its next screen is still carried out.
//
// A click belongs to the screen it was made on. As the display thread draws buttons with new
// meanings (a screen change, or the result or outcome step drawn over the running screen), it
// first forgets every click made before, taken or still waiting in its member, except those
// that the screen that follows carries: for a screen change, those the front thread names
// (g_DispReq_ClickKeep; a stop clicked on the list screen stops the stages); for the outcome
// step, the collection's stop, which ends the run there. No screen reads a click on an earlier
// one as a click on its own button.
#define DISPCLICK_NONE 0
#define DISPCLICK_TAKEN 1
#define DISPCLICK_READ 2

// The clicks that a screen change carries to the next screen, a bit per button.
#define DISPCLICK_KEEP_NONE 0
#define DISPCLICK_KEEP_STOP 1  // button 1 as the running screen's stop
#define DISPCLICK_KEEP_ALL 7

// Whether a display thread is there to take the calling thread's requests: one is recorded and
// has not yet left, and (for a front thread) it shows the caller's job.
bool DispReq_DisplayThreadThere(void);

// A front thread's side of the block. Each write is made only while the calling front thread's
// job is the panel's (JobFront_Claimed): a job that a later command took over writes nothing
// more, and its requests fail at once.
void DispReq_SetMessage(const char* text);  // g_DispMessage, cut at a character boundary
void DispReq_SetProgress(int now, int max);  // g_ProgressNow, g_ProgressMax
void DispReq_SetSubProgress(int now, int max);  // g_SubProgressNow, g_SubProgressMax
void DispReq_SetStep(int step);  // g_GamenStep
void DispReq_SetGamenMode(int mode);  // g_GamenMode
// Whether button 1-3 was clicked (its flag taken by the display thread); the click counts as
// read from then on.
bool DispReq_Clicked(int button);

// Requests of a worker thread: each waits up to 500 checks 20 ms apart for the display thread
// to take it, and gives up at once when no display thread is there (none was started, or it
// left at the close button or its stop request). 0 taken, 70 (mode change) or 71 (redraw,
// click reset) not taken. After a click reset, the clicks that were not read yet are flags.
// A mode change keeps, of the clicks not read yet, those of the buttons in `keep`.
int DispReq_ChangeGamen(int mode, int keep);
int DispReq_Redraw(int wait);
int DispReq_ClickReset(void);
// The receive screens' counter (modes 3 and 7): writes "(5,165バイト受信)" for 5165 bytes into
// the message and asks for a redraw without waiting for it.
void DispReq_ShowReceivedBytes(uint64_t bytes);

// One row of the failed-job detail list, written into `row` (`size` bytes, always ended).
int MakeErrorListRow(char* row, size_t size, int errCode, const char* groupName,
                     const char* kaishaName, const char* reportName, const SYSTEMTIME* errTime);
