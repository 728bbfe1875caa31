// The log transfer: the debug log files of the work folder packed into one zip archive and
// posted to the service (UTL805230), in a thread of its own that its caller waits for.
//
// The control calls, after copying its settings into the slot (ThreadSlot_CopySettings):
//   Make_ThreadLogTransfer(LOGTRANSFER_SLOT);
// at its final release when the last command was "SetIE_Enable" or "ExecBatPrint", and for
// "ExecDebugJob" between its two message boxes.
#pragma once

#include <atomic>

#include "windows.h"

#define LOGTRANSFER_SLOT 6

// Make_ThreadLogTransfer
#define LOGTRANSFER_NOTHREAD -1  // the thread could not be started: nothing was done
#define LOGTRANSFER_TIMEDOUT -3  // the thread did not end within the limit and was ended by force
// How long the caller waits at most, on the layer's clock: the exchange's three tries, each
// bounded by the client's one-minute time-outs and 5 s apart, with room for a slow upload.
#define LOGTRANSFER_WAIT_MS 600000u

// Results of one transfer (only 0 lets the log files go).
#define LOGTRANSFER_OK 0
#define LOGTRANSFER_NOLIST 1     // the work folder cannot be listed or the files set aside; no buffers
#define LOGTRANSFER_NOLOG 2      // no log file; the archive cannot be opened
#define LOGTRANSFER_NOZIP 3      // the archive cannot be made, holds no entry, or cannot be read
#define LOGTRANSFER_SHORTREAD 4  // fewer bytes read than the archive's size
#define LOGTRANSFER_NOBODY 5     // the request body cannot be held
#define LOGTRANSFER_REFUSED 60   // "StatusCode" missing or not 0
#define LOGTRANSFER_NOTJSON 61
#define LOGTRANSFER_NOMEM 63
#define LOGTRANSFER_NOREPLY -2

// The slot index handed to the transfer thread; written before the thread starts.
extern std::atomic<int> g_LogTransferSlot;

// Starts the transfer thread and waits until it has ended: 0, LOGTRANSFER_NOTHREAD, or
// LOGTRANSFER_TIMEDOUT after LOGTRANSFER_WAIT_MS (the log files are then back in place).
int Make_ThreadLogTransfer(int slot);
// The same with another limit in milliseconds of the layer's clock.
int Make_ThreadLogTransferWait(int slot, DWORD limitMs);
// The transfer thread; `doneFlag` is the starter's done record.
void ThreadProc_LogTransfer(void* doneFlag);
// One transfer, on the calling thread: sets the log files aside, packs, uploads, and removes
// what was packed after the service accepted it, else puts the files back. A result above.
int LogTransfer_Main(int slot);
// Reads the archive work folder + name + ".zip" and posts it under `name`. A result above.
int SendLogArchive(int slot, const char* name);
