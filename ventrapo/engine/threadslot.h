// The thread table: one slot per worker role, through which the control hands its settings to
// the background threads, asks them to stop and reads their state and result; and the control
// record of a sub-thread that runs one server request.
//
// Every word that another thread polls is atomic. Run states: 0 idle, 1 started, 2 running,
// 3 main or work function returned, 4 ending.
#pragma once

#include <atomic>
#include <cstdint>

#include "windows.h"

#define THREADSLOT_MAX 16

struct ThreadSlot {
  std::atomic<HANDLE> hThread;
  std::atomic<int32_t> Status;
  std::atomic<int32_t> StopRequest;
  std::atomic<int32_t> Result;
  std::atomic<uint32_t> StartTick;
  std::atomic<uint32_t> AliveTick;

  // The control's settings, copied by ThreadSlot_CopySettings.
  int32_t ComServer_Port;
  int32_t ComServer_HttpOrHttps;
  char ComServer[256];
  char ComServerPath[256];
  char UserID[256];
  char SocietyNCD[256];
  char KaishaNCD[64];
  char SoshikiKbn[64];
  char JobID[64];
  char DLID[64];
  int32_t DebugLogSign;
  int32_t DebugLogByte1;
  int32_t DebugLogByte0;
  int32_t DebugLogValue;
  int32_t ProxyMode;
  char ProxyAddr[256];
  int32_t ProxyPort;
  char ProxyUser[64];
  char ProxyPassword[64];
  int32_t ConnectTimeOut;       // seconds
  int32_t Error_RetryCount;
  int32_t Error_RetryWaitTime;  // milliseconds

  // Run times of the stage threads (read by the load-test report only).
  SYSTEMTIME StartTime;
  SYSTEMTIME EndTime;
  int32_t ElapsedTime;  // milliseconds

  // Load-test fields.
  int32_t TestMode;
  char TestPrnReqID[256];
  char TestUserID[256];
  char TestMakePath[256];
  char TestFileName[256];
  char TestTitle[256];
};

// What ThreadSlot_CopySettings takes from the control: the control fills it from its members
// (text members as they are; each is cut to its slot field's width here).
struct ThreadSlotSettings {
  int ComServer_Port;
  int ComServer_HttpOrHttps;
  const char* ComServer;  // host part
  const char* ComServerPath;
  const char* UserID;
  const char* SocietyNCD;
  const char* KaishaNCD;
  const char* SoshikiKbn;
  const char* JobID;
  const char* DLID;
  int DebugLogSign;
  int DebugLogByte1;
  int DebugLogByte0;
  int DebugLogValue;
  int ProxyMode;
  const char* ProxyAddr;
  int ProxyPort;
  const char* ProxyUser;
  const char* ProxyPassword;
  int ConnectTimeOut;
  int Error_RetryCount;
  int Error_RetryWaitTime;
};

// A slot's stop request: the run's own stop (its front thread, the stop button) or the control's
// release. A release is never taken back: not to a run's stop (ThreadSlot_RequestStop), nor by
// ThreadSlot_Reset, so that nothing starts in any slot once the control is being released.
#define THREADSLOT_STOP_NONE 0
#define THREADSLOT_STOP_RUN 1
#define THREADSLOT_STOP_RELEASE 2

// The cancel request of a sub-thread: raised by the runner, seen once the work function has
// read it through SubThreadCtl_GetCancel (and so given up on its work).
#define SUBTHREAD_CANCEL_NONE 0
#define SUBTHREAD_CANCEL_RAISED 1
#define SUBTHREAD_CANCEL_SEEN 2

struct SubThreadCtl;
typedef void (*SubThreadProc)(SubThreadCtl* ctl);

struct SubThreadCtl {
  HANDLE hThread;
  std::atomic<int32_t> Status;
  std::atomic<int32_t> Cancel;  // set by the runner, polled by the work function (SUBTHREAD_CANCEL_...)
  std::atomic<int32_t> Result;  // the work function's answer
  std::atomic<uint32_t> StartTick;
  std::atomic<uint32_t> AliveTick;
  SubThreadProc Proc;
  int32_t TimeOut;  // polls of 20 ms
  char Name[64];
  int32_t OwnerSlot;
  void* Data;
  std::atomic<int32_t> OutValue;
  std::atomic<void*> OutPtr;
  // The least stop request of the owner slot that cancels the run: 0 (as THREADSLOT_STOP_RUN)
  // any stop; THREADSLOT_STOP_RELEASE only the control's release, a run's stop leaving the
  // request to its time-out.
  int32_t CancelingStop;
};

extern ThreadSlot g_ThreadSlots[THREADSLOT_MAX];
// Run state of the load-test driver: 0 waiting, 1 running, 2 stop the performance monitor.
extern std::atomic<int> g_TestRunState;

int ThreadSlots_Clear(void);
int ThreadSlots_Term(void);
int ThreadSlot_CopySettings(const ThreadSlotSettings* control, int slot);
// Copies the settings that slot `from` holds into `slot`, as ThreadSlot_CopySettings would.
int ThreadSlot_CopySettingsFrom(int from, int slot);
int ThreadSlot_Reset(int slot);
int ThreadSlot_CheckIndex(int slot);
int ThreadSlot_SetHandle(int slot, HANDLE h);
int ThreadSlot_SetStatus(int slot, int status);
int ThreadSlot_SetStartTick(int slot);
int ThreadSlot_SetAliveTick(int slot);
int ThreadSlot_GetStopRequest(int slot, int* stop);
// Raises the slot's stop request to `kind` (THREADSLOT_STOP_...); one already higher stays. A
// document that the slot's thread is printing fails at once (its I/O is cancelled).
int ThreadSlot_RequestStop(int slot, int kind);

int SubThreadCtl_Clear(SubThreadCtl* ctl);
int SubThreadCtl_SetHandle(SubThreadCtl* ctl, HANDLE h);
int SubThreadCtl_SetStatus(SubThreadCtl* ctl, int status);
int SubThreadCtl_SetStartTick(SubThreadCtl* ctl);
int SubThreadCtl_SetAliveTick(SubThreadCtl* ctl);
int SubThreadCtl_GetCancel(SubThreadCtl* ctl, int* cancel);

// Runs ctl->Proc in a sub-thread under the record's time-out, the owner slot's stop request (as
// far as the record's CancelingStop takes it) and a forced end: 0 it ended by itself (also
// after a cancel that its work never read: the work was done), -9 it ended after its work gave
// up on a cancel, -10 it was ended by force, -1 no thread, -2 no start signal. The sub-thread works on a copy of the record that lives on
// the heap for as long as the sub-thread may touch it; the caller's record receives its state,
// result and out values when the runner returns. When the calling thread is itself ended by
// force while it waits here, the runner ends the sub-thread by force on the way out.
int RunSubThread(int owner, SubThreadCtl* ctl);
