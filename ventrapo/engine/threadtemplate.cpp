// The template thread module: the shape of the print data, download and result stages, with a
// test sub-thread in place of a server request.
#include "threadtemplate.h"

#include <cstring>

#include "batprnlist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "threadstart.h"

namespace {

std::atomic<int> g_SubThreadTimeOut{SUBTHREAD_TIMEOUT_POLLS};

const char kName[] = "Template";

}  // namespace

int Make_ThreadTemplate(int slot) { return StartWorkerThread(slot, &g_SubThreadTimeOut, ThreadProc_Template); }

void ThreadProc_Template(void* startWord) { ThreadProc_Worker<TemplateMain>(startWord); }

void SubThread_Template(SubThreadCtl* ctl) { SubThread_Body<TemplateTestLoop>(ctl); }

int TemplateMain(int slot) {
  DebugLog("Templateスレッド処理");
  for (;;) {
    DataListNode* ref = nullptr;
    int32_t uqid = 0;
    if (BatPrnList_Take(BATPRN_FIND_MAKE, &ref, &uqid) != -1) {
      DebugLog("Templateスレッド データがない為終了");
      return 0;
    }
    BatPrnJob job;
    memset(&job, 0, sizeof(job));
    int rr = BatPrnList_Read(ref, &job, uqid);
    DebugLog("Templateスレッド共有メモリ読み込み =%d", rr);
    if (rr == 0) {
      // The test work never reads its data, so the copy may stay in this frame even if the
      // runner has to give up on the sub-thread.
      SubThreadCtl ctl;
      SubThreadCtl_Clear(&ctl);
      ctl.Proc = SubThread_Template;
      ctl.TimeOut = g_SubThreadTimeOut;
      strcpy(ctl.Name, kName);
      ctl.Data = &job;
      ctl.OutValue = uqid;
      int r = RunSubThread(slot, &ctl);
      if (r != 0)
        job.ErrCode = r;
      else if (ctl.Result != 0)
        job.ErrCode = ERR_NO_REPLY;
      job.DataMakeState = BATPRN_STATE_DONE;
      int wr = BatPrnList_Write(ref, &job, uqid);
      DebugLog("Templateスレッド 共有メモリ書き込み =%d", wr);
    }
    int stop = 0;
    ThreadSlot_GetStopRequest(slot, &stop);
    if (stop) {
      DebugLog("Templateスレッド 終了指示の為、終了");
      return 0;
    }
    Sleep(1);
  }
}

int RunTemplateSubThread(int slot) {
  DebugLog("Templateスレッド処理");
  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  ctl.Proc = SubThread_Template;
  ctl.TimeOut = g_SubThreadTimeOut;
  strcpy(ctl.Name, kName);
  return RunSubThread(slot, &ctl);
}

int TemplateTestLoop(SubThreadCtl* ctl) {
  int logCount = 0;
  int pollCount = 0;
  for (;;) {
    if (++pollCount > 50) {
      pollCount = 0;
      DebugLog("ThreadTmplateスレッド テストカウント=%d", logCount);
      if (++logCount > 100) return 0;
    }
    SubThreadCtl_SetAliveTick(ctl);
    int cancel = 0;
    SubThreadCtl_GetCancel(ctl, &cancel);
    // Leave at once: a sub-thread that waited out the runner's grace would be ended by force,
    // possibly in the middle of a log line.
    if (cancel) return -9;
    Sleep(20);
  }
}

int TemplateWork(void) { return 0; }
