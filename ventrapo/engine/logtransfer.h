// The log transfer: the debug log files of the work folder packed into one zip archive and
// posted to the service (UTL805230), in a thread of its own that its caller waits for.
//
// The control calls, after copying its settings into the slot (ThreadSlot_CopySettings):
//   Make_ThreadLogTransfer(LOGTRANSFER_SLOT);
// at its final release when the last command was "SetIE_Enable" or "ExecBatPrint", and for
// "ExecDebugJob" between its two message boxes.
#pragma once

#include <atomic>

#include "debuglog.h"
#include "windows.h"

#define LOGTRANSFER_SLOT 6

// The names the transfer makes from the work folder, which it uses as a prefix, as the log does:
//   set-aside folder   work folder + stamp (yyyymmddhhmmss) + "_RorAZevo"
//   archive            set-aside folder + ".zip" (uploaded under its name without ".zip")
//   moved log files    set-aside folder + "/" + log file name, in the zip writer's table of
//                      MAX_PATH-byte paths
#define LOGTRANSFER_STAMP_LEN 14
#define LOGTRANSFER_SUFFIX "_RorAZevo"

// The work folders that the log, its rotation and its transfer can use whole; WorkFolder refuses
// every other, so that no log file is written where the transfer cannot take it, and no name is
// cut or fails on the disk.
// - At most LOGFOLDER_MAX_BYTES bytes in the code page. The longest path made from the folder is
//   the rotated log moved aside (folder + 14 + 9 + 1 + "ActvXTest_o.Log" = folder + 39 bytes),
//   which must fit MAX_PATH with its terminator: 220 bytes. Past that the rotated log (from 221)
//   and then the current log (from 224) would stay behind. Everything else made from the folder
//   is shorter: the log files (folder + 15), the archive (folder + 27), and the folder itself,
//   which the log's folder creation takes up to MAX_PATH.
// - Every name on the disk at most LOGFOLDER_NAME_MAX_BYTES bytes, in the UTF-8 that names files
//   there: each folder of the path, and the folder's last name joined with the longest name
//   made after it, the archive's stamp + "_RorAZevo.zip" (27 bytes).
#define LOGFOLDER_NAME_MAX_BYTES 255
constexpr int kLogTransferLongestLogName =
    sizeof(DEBUGLOG_OLD_FILE_NAME) > sizeof(DEBUGLOG_FILE_NAME) ? sizeof(DEBUGLOG_OLD_FILE_NAME) - 1
                                                                : sizeof(DEBUGLOG_FILE_NAME) - 1;
constexpr int LOGFOLDER_MAX_BYTES =
    MAX_PATH - 1 - (LOGTRANSFER_STAMP_LEN + (int)sizeof(LOGTRANSFER_SUFFIX) - 1 + 1 + kLogTransferLongestLogName);
constexpr int kLogTransferLongestJoinedName = LOGTRANSFER_STAMP_LEN + (int)sizeof(LOGTRANSFER_SUFFIX ".zip") - 1;
static_assert(LOGFOLDER_MAX_BYTES == 220 && kLogTransferLongestJoinedName == 27, "the limits WorkFolder states");

// LogTransfer_CheckFolder
#define LOGFOLDER_OK 0
#define LOGFOLDER_TOO_LONG 1       // longer than LOGFOLDER_MAX_BYTES
#define LOGFOLDER_NAME_TOO_LONG 2  // a name on the disk would pass LOGFOLDER_NAME_MAX_BYTES
#define LOGFOLDER_NO_NAME 3        // a text that names no file on the disk

// Make_ThreadLogTransfer
#define LOGTRANSFER_NOTHREAD -1  // the thread could not be started: nothing was done
#define LOGTRANSFER_TIMEDOUT -3  // the thread did not end within the limit and was ended by force
// How long the caller waits at most, on the layer's clock: the exchange's three tries, each
// bounded by the client's one-minute time-outs and 5 s apart, with room for a slow upload.
#define LOGTRANSFER_WAIT_MS 600000u

// Results of one transfer (only 0 lets the log files go).
#define LOGTRANSFER_OK 0
#define LOGTRANSFER_NOLIST 1     // the work folder cannot be listed or a log file not set aside; no buffers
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

// Starts the transfer thread and waits until it has ended: the transfer's result (below),
// LOGTRANSFER_NOTHREAD, or LOGTRANSFER_TIMEDOUT after LOGTRANSFER_WAIT_MS (the log files are
// then back in place); logs it, so that the log tells whether the files went up.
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
// Whether the log and the transfer can use `folder` (code-page text) whole as the work folder:
// LOGFOLDER_OK, or why not.
int LogTransfer_CheckFolder(const char* folder);
