// The print data download stage (slot 3): for every made job, the download request (UTL805310)
// repeated while the service sends no body, the data kept in the print-data store as Base64.
// The next job is fetched only while the store has room, so the stage waits for the print
// stage instead of holding every job's data.
#include "datadownload.h"

#include <cstring>

#include "batprnlist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "reqform.h"
#include "rsidatas.h"
#include "stageloop.h"
#include "stagepolling.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "svrrequestscope.h"
#include "threadstart.h"

namespace {

std::atomic<int> g_SubThreadTimeOut{SUBTHREAD_TIMEOUT_POLLS};

const char kName[] = "DataDownload";

// The retry loop of the download, inside its sub-thread's body steps.
int DownloadPolling(SubThreadCtl* ctl) {
  BatPrnJob* job = SubThreadData_Of<BatPrnJob>(ctl);
  int waitSec = StagePollingWaitSec();
  int remain = StagePollingCount();
  int r = 0;
  for (;;) {
    job->RetryFlag = 0;
    DebugLog("データダウンロード処理 リトライ回数=%d回 リトライ間隔=%dSec", remain, waitSec);
    r = DownloadRsiData(ctl);
    DebugLog("データダウンロード処理終了 エラーコード=%d リトライ必要=%d", r, job->RetryFlag);
    if (job->RetryFlag == 0) break;
    if (--remain <= 0) break;
    Sleep((DWORD)StagePollingWaitMs());
  }
  return r;
}

// Waits for room in the store; false when the slot's stop request ended the wait.
bool WaitForRoom(int slot) {
  for (;;) {
    RSIDatas_Lock();
    int room = RSIDatas_HasRoom();
    RSIDatas_Unlock();
    if (room) return true;
    int stop = 0;
    ThreadSlot_GetStopRequest(slot, &stop);
    if (stop) {
      DebugLog("DataDownloadスレッド RSIDatas空き待ち処理 終了指示の為、終了");
      return false;
    }
    Sleep(1);
  }
}

// The wait for room is counted from the start of the pass that claimed the job.
void DownloadWork(int slot, void*, BatPrnJob* job, DWORD passTick) {
  if (!WaitForRoom(slot)) {
    job->ErrCode = ERR_STOPPED;
    return;
  }
  job->LoadWaitMs = (int32_t)(GetTickCount() - passTick);
  int w = 0;
  int r = SubThreadData_RunCopy(slot, kName, SubThread_DownloadRsi, g_SubThreadTimeOut, job, &w);
  if (r != 0)
    job->ErrCode = r;
  else if (w != 0)
    job->ErrCode = (w == ERR_NO_MEMORY) ? ERR_NO_MEMORY : ERR_NO_REPLY;
}

// Ends when nothing is left to make or to download.
const StageLoop kDownloadStage = {
    BATPRN_FIND_LOAD,
    &BatPrnJob::DataLoadState,
    {BATPRN_FIND_MAKE_OR_LOAD, 0},
    DownloadWork,
    {nullptr, "DataDownloadスレッド共有メモリ読み込み =%d", "DataDownloadスレッド 共有メモリ書き込み =%d",
     "DataDownloadスレッド 作成するデータもなく、ダウンロードするデータもない為終了",
     "DataDownloadスレッド 終了指示の為、終了", nullptr},
    0,
};

}  // namespace

int Make_ThreadDataDownload(int slot) {
  return StartWorkerThread(slot, &g_SubThreadTimeOut, ThreadProc_DataDownload);
}

void ThreadProc_DataDownload(void* startWord) { ThreadProc_Worker<DataDownloadMain>(startWord); }

void SubThread_DownloadRsi(SubThreadCtl* ctl) { SubThread_BodyShared<BatPrnJob, DownloadPolling>(ctl); }

int DataDownloadMain(int slot) {
  DebugLog("DataDownloadスレッド処理");
  DWORD startTick = GetTickCount();
  bool ownSlot = ThreadSlot_CheckIndex(slot) == 0;
  if (ownSlot) GetLocalTime(&g_ThreadSlots[slot].StartTime);

  StageLoop_Run(slot, &kDownloadStage, nullptr);

  if (ownSlot) {
    GetLocalTime(&g_ThreadSlots[slot].EndTime);
    g_ThreadSlots[slot].ElapsedTime = (int32_t)(GetTickCount() - startTick);
  }
  return 0;
}

int DownloadRsiData(SubThreadCtl* ctl) {
  BatPrnJob* job = SubThreadData_Of<BatPrnJob>(ctl);
  int slot = ctl->OwnerSlot;
  DebugLog("印刷データダウンロード開始");
  DWORD startTick = GetTickCount();
  GetLocalTime(&job->LoadStart);

  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  SvrRequestScope scope{&rq};
  const char* userId = ThreadSlot_CheckIndex(slot) == 0 ? g_ThreadSlots[slot].UserID : "";

  int res = 0;
  ExStr body;
  bool sent = ReqBody_RsiDownload(&body, userId, job->RsiFilePath, job->PrnReqID) == 0 &&
              SvrRequest_Post(&rq, slot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, job->PrnSvrName) == 0;
  // Half a document is no document: the request path drops it, and it is fetched again like a
  // missing one.
  if (sent && SvrRequest_HasReply(&rq)) {
    size_t len = (size_t)rq.EIP.RecvLen;
    DebugLog("ダウンロード終了=%dByte", rq.EIP.RecvLen);
    job->DataBytes = rq.EIP.RecvLen;
    for (;;) {
      RSIDatas_Lock();
      int stored = 1;
      bool storeEmpty = false;
      if (RSIDatas_HasRoom()) {
        stored = RSIDatas_Store(job->PrnReqID, rq.EIP.RecvData, len);
        storeEmpty = g_RSIDatasCount == 0;
      }
      RSIDatas_Unlock();
      if (stored == 0) break;
      // With nothing in the store, no print can give memory back: waiting would last until
      // the time-out.
      if (stored == -2 && storeEmpty) {
        DebugLog("印刷データを保持するメモリが確保できません %dByte PrnReqID=%s", rq.EIP.RecvLen, job->PrnReqID);
        res = ERR_NO_MEMORY;
        break;
      }
      SubThreadCtl_SetAliveTick(ctl);
      int cancel = 0;
      SubThreadCtl_GetCancel(ctl, &cancel);
      if (cancel) {
        res = -9;
        break;
      }
      Sleep(20);
    }
  }
  if (!sent || !SvrRequest_HasReply(&rq) || rq.InetResult != 0) job->RetryFlag = 1;

  SvrRequest_Close(&rq);
  int ms = (int)(GetTickCount() - startTick);
  DebugLog("印刷データダウンロード終了 %dms PrnReqID=%s", ms, job->PrnReqID);
  GetLocalTime(&job->LoadEnd);
  job->LoadMs = ms;
  return res;
}
