// The thread table and its accessors.
#include "threadslot.h"

#include <cstring>

#include "jobfront.h"
#include "sjistext.h"

// Shared by the control's thread and every worker. The run words are atomic so that other threads
// can poll them, while the settings are plain copies that ThreadSlot_CopySettings writes.
ThreadSlot g_ThreadSlots[THREADSLOT_MAX];
std::atomic<int> g_TestRunState{0};

namespace {


// Clears a slot's run state; `keepRelease`: a stop request of the control's release stays.
void ClearRunState(ThreadSlot* s, bool keepRelease) {
  // The handle is the thread's own, closed when the thread ends: the slot only forgets it.
  s->hThread = NULL;
  s->Status = 0;
  int32_t stop = s->StopRequest;
  // compare_exchange_weak reloads `stop` when it fails, so each pass tests the latest value. With
  // keepRelease, a stop of 1 that is raised to 2 before the exchange makes the exchange fail,
  // `stop` becomes 2, the loop ends and the release stays. Without keepRelease, any value is
  // cleared to 0.
  while ((!keepRelease || stop != THREADSLOT_STOP_RELEASE) && !s->StopRequest.compare_exchange_weak(stop, 0)) {
  }
  s->Result = 0;
  s->StartTick = 0;
  s->AliveTick = 0;
  memset(&s->StartTime, 0, sizeof(s->StartTime));
  memset(&s->EndTime, 0, sizeof(s->EndTime));
  s->ElapsedTime = 0;
  s->TestMode = 0;
  memset(s->TestPrnReqID, 0, sizeof(s->TestPrnReqID));
  memset(s->TestUserID, 0, sizeof(s->TestUserID));
  memset(s->TestMakePath, 0, sizeof(s->TestMakePath));
  memset(s->TestFileName, 0, sizeof(s->TestFileName));
}

}  // namespace

// Resets every slot, settings included, and also the load-test state and the job front. No release
// request survives this, unlike ThreadSlot_Reset.
int ThreadSlots_Clear(void) {
  for (int i = 0; i < THREADSLOT_MAX; i++) {
    ThreadSlot* s = &g_ThreadSlots[i];
    ClearRunState(s, false);
    s->ComServer_Port = 0;
    s->ComServer_HttpOrHttps = 0;
    memset(s->ComServer, 0, sizeof(s->ComServer));
    memset(s->ComServerPath, 0, sizeof(s->ComServerPath));
    memset(s->UserID, 0, sizeof(s->UserID));
    memset(s->SocietyNCD, 0, sizeof(s->SocietyNCD));
    memset(s->KaishaNCD, 0, sizeof(s->KaishaNCD));
    memset(s->SoshikiKbn, 0, sizeof(s->SoshikiKbn));
    memset(s->JobID, 0, sizeof(s->JobID));
    memset(s->DLID, 0, sizeof(s->DLID));
    s->DebugLogSign = 0;
    s->DebugLogByte1 = 0;
    s->DebugLogByte0 = 0;
    s->DebugLogValue = 0;
    s->ProxyMode = 0;
    memset(s->ProxyAddr, 0, sizeof(s->ProxyAddr));
    s->ProxyPort = 0;
    memset(s->ProxyUser, 0, sizeof(s->ProxyUser));
    memset(s->ProxyPassword, 0, sizeof(s->ProxyPassword));
    s->ConnectTimeOut = 0;
    s->Error_RetryCount = 0;
    s->Error_RetryWaitTime = 0;
    memset(s->TestTitle, 0, sizeof(s->TestTitle));
  }
  g_TestRunState = 0;
  JobFront_Clear();
  return 0;
}

int ThreadSlots_Term(void) { return 0; }

int ThreadSlot_CopySettings(const ThreadSlotSettings* control, int slot) {
  // Answers -1 for a bad slot or a null record, and then writes nothing.
  if (ThreadSlot_CheckIndex(slot) != 0 || control == NULL) return -1;
  ThreadSlot* s = &g_ThreadSlots[slot];
  // The texts: each field cleared, then the control's text cut to it at a character boundary
  // (a missing text leaves the field empty).
  struct Text {
    char* field;
    size_t size;
    const char* from;
  };
  // Each entry pairs a slot field and its width with the matching text of the control, so that one
  // loop clears and fills them all.
  const Text texts[] = {
      {s->ComServer, sizeof(s->ComServer), control->ComServer},
      {s->ComServerPath, sizeof(s->ComServerPath), control->ComServerPath},
      {s->UserID, sizeof(s->UserID), control->UserID},
      {s->SocietyNCD, sizeof(s->SocietyNCD), control->SocietyNCD},
      {s->KaishaNCD, sizeof(s->KaishaNCD), control->KaishaNCD},
      {s->SoshikiKbn, sizeof(s->SoshikiKbn), control->SoshikiKbn},
      {s->JobID, sizeof(s->JobID), control->JobID},
      {s->DLID, sizeof(s->DLID), control->DLID},
      {s->ProxyAddr, sizeof(s->ProxyAddr), control->ProxyAddr},
      {s->ProxyUser, sizeof(s->ProxyUser), control->ProxyUser},
      {s->ProxyPassword, sizeof(s->ProxyPassword), control->ProxyPassword},
  };
  for (const Text& t : texts) {
    // The whole field is zeroed, not just its first byte, so a shorter text leaves no tail of the
    // text it replaces.
    memset(t.field, 0, t.size);
    if (t.from) SjisCopyBounded(t.field, t.size, t.from);
  }
  s->ComServer_Port = control->ComServer_Port;
  s->ComServer_HttpOrHttps = control->ComServer_HttpOrHttps;
  s->DebugLogSign = control->DebugLogSign;
  s->DebugLogByte1 = control->DebugLogByte1;
  s->DebugLogByte0 = control->DebugLogByte0;
  s->DebugLogValue = control->DebugLogValue;
  s->ProxyMode = control->ProxyMode;
  s->ProxyPort = control->ProxyPort;
  s->ConnectTimeOut = control->ConnectTimeOut;
  s->Error_RetryCount = control->Error_RetryCount;
  s->Error_RetryWaitTime = control->Error_RetryWaitTime;
  return 0;
}

// Builds a settings record whose texts point into slot `from`'s own buffers. Only `from` is
// checked here; ThreadSlot_CopySettings checks `slot`.
int ThreadSlot_CopySettingsFrom(int from, int slot) {
  if (ThreadSlot_CheckIndex(from) != 0) return -1;
  const ThreadSlot* f = &g_ThreadSlots[from];
  ThreadSlotSettings s;
  s.ComServer_Port = f->ComServer_Port;
  s.ComServer_HttpOrHttps = f->ComServer_HttpOrHttps;
  s.ComServer = f->ComServer;
  s.ComServerPath = f->ComServerPath;
  s.UserID = f->UserID;
  s.SocietyNCD = f->SocietyNCD;
  s.KaishaNCD = f->KaishaNCD;
  s.SoshikiKbn = f->SoshikiKbn;
  s.JobID = f->JobID;
  s.DLID = f->DLID;
  s.DebugLogSign = f->DebugLogSign;
  s.DebugLogByte1 = f->DebugLogByte1;
  s.DebugLogByte0 = f->DebugLogByte0;
  s.DebugLogValue = f->DebugLogValue;
  s.ProxyMode = f->ProxyMode;
  s.ProxyAddr = f->ProxyAddr;
  s.ProxyPort = f->ProxyPort;
  s.ProxyUser = f->ProxyUser;
  s.ProxyPassword = f->ProxyPassword;
  s.ConnectTimeOut = f->ConnectTimeOut;
  s.Error_RetryCount = f->Error_RetryCount;
  s.Error_RetryWaitTime = f->Error_RetryWaitTime;
  return ThreadSlot_CopySettings(&s, slot);
}

int ThreadSlot_Reset(int slot) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  // Keeps a release request, so a slot reset during the control's release still refuses new
  // threads.
  ClearRunState(&g_ThreadSlots[slot], true);
  return 0;
}

// Valid slots are 0 through THREADSLOT_MAX-1 (0 to 15). Any other index, including -1, answers -1.
int ThreadSlot_CheckIndex(int slot) { return (slot < 0 || slot >= THREADSLOT_MAX) ? -1 : 0; }

int ThreadSlot_SetHandle(int slot, HANDLE h) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  g_ThreadSlots[slot].hThread = h;
  return 0;
}

int ThreadSlot_SetStatus(int slot, int status) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  g_ThreadSlots[slot].Status = status;
  return 0;
}

int ThreadSlot_SetStartTick(int slot) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  g_ThreadSlots[slot].StartTick = GetTickCount();
  return 0;
}

int ThreadSlot_SetAliveTick(int slot) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  g_ThreadSlots[slot].AliveTick = GetTickCount();
  return 0;
}

int ThreadSlot_GetStopRequest(int slot, int* stop) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  *stop = g_ThreadSlots[slot].StopRequest;
  return 0;
}

int ThreadSlot_RequestStop(int slot, int kind) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  // The front thread may pass on a run's stop after the release has asked for more.
  std::atomic<int32_t>& stop = g_ThreadSlots[slot].StopRequest;
  int32_t now = stop;
  // The request only ever rises. With 2 (release) present and kind 1, the loop never runs and 2
  // stays. With 0 and kind 1, the exchange stores 1. A failed exchange reloads `now` and the test
  // is repeated.
  while (now < kind && !stop.compare_exchange_weak(now, kind)) {
  }
  // A document the slot's thread is printing on a print server that does not answer would hold
  // the stop until the server's time-out: the print fails at once instead.
  HANDLE h = g_ThreadSlots[slot].hThread;
  // hThread is set only after a thread has given its start signal, and ClearRunState sets it back
  // to null. In between, the thread's blocking I/O is cancelled so that it can see the stop.
  if (h) CancelSynchronousIo(h);
  return 0;
}
