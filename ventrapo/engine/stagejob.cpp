// The job copy of a stage request's sub-thread, the polling settings as waits and counts, and
// the print server of a job's requests.
#include "stagejob.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "crackurl.h"
#include "debuglog.h"

namespace {

int Clamp(long long v, long long lo, long long hi) { return (int)(v < lo ? lo : (v > hi ? hi : v)); }

}  // namespace

int StagePollingCount(void) { return Clamp(g_PollingRetryCount.load(), 0, STAGE_POLL_COUNT_MAX); }

int StagePollingWaitSec(void) { return Clamp(g_PollingRetryWaitTime.load(), 0, STAGE_POLL_WAIT_MAX_SEC); }

int StagePollingWaitMs(void) { return (int)((long long)StagePollingWaitSec() * 1000); }

void StageJob_Release(StageJob* sj) {
  if (sj->refs.fetch_sub(1) == 1) delete sj;
}

int StageJob_Run(int slot, const char* name, SubThreadProc proc, int timeOut, BatPrnJob* job, int* work) {
  StageJob* sj = new StageJob;
  sj->job = *job;
  sj->refs = 2;

  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  ctl.Proc = proc;
  ctl.TimeOut = timeOut;
  snprintf(ctl.Name, sizeof(ctl.Name), "%s", name);
  ctl.OwnerSlot = slot;
  ctl.Data = sj;

  int r = RunSubThread(slot, &ctl);
  *work = ctl.Result;
  if (r == 0 || r == -9) {
    // Ended by itself: the request wrote everything before its end state.
    *job = sj->job;
  } else if (r == -1) {
    // No sub-thread ever held the copy.
    sj->refs--;
  } else {
    *work = 0;
  }
  // After -2 the sub-thread's reference is given back only if it ever ran; one job copy is
  // the price of a thread that did not start within ten seconds.
  StageJob_Release(sj);
  return r;
}

const char* StagePrintServer(int slot, const char* prnSvrName) {
  if (prnSvrName == nullptr || prnSvrName[0] == 0 || strcasecmp(prnSvrName, "null") == 0) return prnSvrName;
  if (ThreadSlot_CheckIndex(slot) != 0 || g_ThreadSlots[slot].ComServer_HttpOrHttps != 1) return prnSvrName;
  char host[256];
  char path[256];
  int port = 0, https = 0;
  CrackServerUrl(prnSvrName, host, &port, &https, path);
  if (https == 1) return prnSvrName;
  // The list names the server; it does not get to take the job's requests out of TLS.
  DebugLog("PrnSvrName指定を無視 HTTPSからHTTPへの切替は行わない PrnSvrName=%s", prnSvrName);
  return "";
}
