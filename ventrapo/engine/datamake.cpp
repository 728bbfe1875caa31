// The print data creation stage (slot 2): for every job not made yet, the creation request
// ("Batch.action"), then, when its reply names no data file, the path registration (UTL805220)
// polled while the service answers "not ready".
#include "datamake.h"

#include <cstring>

#include "batprnlist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "reqform.h"
#include "sjistext.h"
#include "stageloop.h"
#include "stagepolling.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "svrrequestscope.h"
#include "threadstart.h"
#include "wideesc.h"

namespace {

std::atomic<int> g_SubThreadTimeOut{SUBTHREAD_TIMEOUT_POLLS};

const char kMakeName[] = "MakeData RSIデータ作成";
const char kRegistName[] = "MakeData RSIデータパス登録";

// The creation request waits long for the service to make the document.
const int MAKE_CONNECT_TIMEOUT_SEC = 3600;

// Results of the requests and codes of the job.
const int REGIST_NO_REPLY = -2;

// A reply that came whole (the request path drops a body that broke off: half a JSON text
// may still decode, into a cut file path).
bool HasWholeReply(const SvrRequest* rq) { return SvrRequest_HasReply(rq) && rq->InetResult == 0; }

void MakeJob(int slot, BatPrnJob* job) {
  if (job->FilePath[0] != 0) {
    static_assert(sizeof(job->RsiFilePath) == sizeof(job->FilePath), "the list's path is taken whole");
    DebugLog("既に印刷データ作成済み。RSIデータ作成スキップ = %s", job->FilePath);
    SjisCopyBounded(job->RsiFilePath, sizeof(job->RsiFilePath), job->FilePath);
    job->PathRegState = BATPRN_STATE_DONE;
    return;
  }

  int w = 0;
  int r = SubThreadData_RunCopy(slot, kMakeName, SubThread_MakeRsi, g_SubThreadTimeOut, job, &w);
  if (r != 0) {
    job->ErrCode = r;
  } else if (w != 0) {
    job->ErrCode = (w == ERR_MAKE_NO_REPLY || w == ERR_MAKE_PARAMETER || w == ERR_MAKE_SYSTEM ||
                    w == ERR_PATH_TOO_LONG || w == ERR_VALUE_NOT_SJIS)
                       ? w
                       : ERR_MAKE_FAILED;
    GetLocalTime(&job->ErrTime);
  } else if (job->RsiFilePath[0] != 0) {
    job->PathRegState = BATPRN_STATE_DONE;
    job->ErrCode = 0;
  } else if (job->PrintState != BATPRN_STATE_DONE) {
    job->PathRegState = BATPRN_STATE_TAKEN;
    int w2 = 0;
    int r2 = SubThreadData_RunCopy(slot, kRegistName, SubThread_RegisterRsiPath, g_SubThreadTimeOut, job, &w2);
    if (r2 != 0)
      job->ErrCode = r2;
    else if (w2 != 0)
      job->ErrCode = ERR_REGIST_FAILED;
    job->PathRegState = BATPRN_STATE_DONE;
  }
  // Otherwise the service declared the job finished: every stage state is 4 already.
}

// The polling of the path registration, inside its sub-thread's body steps.
int RegisterRsiPathPolling(SubThreadCtl* ctl) {
  BatPrnJob* job = SubThreadData_Of<BatPrnJob>(ctl);
  int waitMs = StagePollingWaitMs();
  int remain = StagePollingCount();
  int r = 0;
  for (;;) {
    job->RetryFlag = 0;
    DebugLog("印刷データ作成ポーリング処理開始 残=%d", remain);
    r = RegisterRsiFilePath(ctl);
    DebugLog("印刷データ作成ポーリング処理終了 要リトライ=%d", job->RetryFlag);
    if (job->RetryFlag == 0) break;
    if (--remain <= 0) {
      r = ERR_POLLING_USED_UP;
      break;
    }
    DebugLog("印刷データ作成ウェイト = %dms", waitMs);
    Sleep((DWORD)waitMs);
    DebugLog("印刷データ作成ウェイト 終了");
  }
  DebugLog("印刷データ作成終了 エラーコード =%d", r);
  return r;
}

void MakeWork(int slot, void*, BatPrnJob* job, DWORD) {
  DebugLog("デバック出力 印刷リクエストID=%s 印刷データ作成ステータス=%d", job->PrnReqID, job->DataMakeState);
  MakeJob(slot, job);
}

const StageLoop kMakeStage = {
    BATPRN_FIND_MAKE,
    &BatPrnJob::DataMakeState,
    {0, 0},
    MakeWork,
    {nullptr, "印刷データ作成　共有メモリ読み込み =%d", "印刷データ作成　共有メモリ書き込み =%d",
     "印刷データ作成　データがない為終了", "DataMakeスレッド 終了指示の為、終了", nullptr},
    0,
};

}  // namespace

int Make_ThreadDataMake(int slot) { return StartWorkerThread(slot, &g_SubThreadTimeOut, ThreadProc_DataMake); }

void ThreadProc_DataMake(void* startWord) { ThreadProc_Worker<DataMakeMain>(startWord); }

void SubThread_MakeRsi(SubThreadCtl* ctl) { SubThread_BodyShared<BatPrnJob, RequestRsiMake>(ctl); }

void SubThread_RegisterRsiPath(SubThreadCtl* ctl) { SubThread_BodyShared<BatPrnJob, RegisterRsiPathPolling>(ctl); }

int DataMakeMain(int slot) {
  DebugLog("DataMakeスレッド処理");
  DWORD startTick = GetTickCount();
  bool ownSlot = ThreadSlot_CheckIndex(slot) == 0;
  if (ownSlot) GetLocalTime(&g_ThreadSlots[slot].StartTime);

  StageLoop_Run(slot, &kMakeStage, nullptr);

  if (ownSlot) {
    GetLocalTime(&g_ThreadSlots[slot].EndTime);
    g_ThreadSlots[slot].ElapsedTime = (int32_t)(GetTickCount() - startTick);
  }
  return 0;
}

int RequestRsiMake(SubThreadCtl* ctl) {
  BatPrnJob* job = SubThreadData_Of<BatPrnJob>(ctl);
  int slot = ctl->OwnerSlot;
  DebugLog("印刷データ作成開始");
  GetLocalTime(&job->MakeStart);
  DWORD startTick = GetTickCount();

  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  SvrRequestScope scope{&rq};
  rq.EIP.ConnectTimeOut = MAKE_CONNECT_TIMEOUT_SEC;
  rq.EIP.RetryWaitTime = StagePollingWaitMs();
  rq.EIP.RetryCount = StagePollingCount();
  DebugLog("印刷データ作成 強制設定ConnectTimeOut=%d秒", MAKE_CONNECT_TIMEOUT_SEC);

  int res = 0;
  ExStr body;
  bool sent = ReqBody_RsiMake(&body, job->PrnReqID, job->TantoNCD) == 0 &&
              SvrRequest_Post(&rq, slot, body.text, SVRREQ_PATH_MAKE, SVRREQ_ACTION_MAKE, job->PrnSvrName) == 0;
  if (!sent || !HasWholeReply(&rq)) {
    res = ERR_MAKE_NO_REPLY;
  } else {
    int dr = SvrRequest_DecodeJsonExact(&rq, 0);
    if (dr != SVRREQ_JSON_NOMEM && rq.JsonText != nullptr && rq.JsonText[0] != 0)
      DebugLog("受信内容=%s", rq.JsonText);
    if (dr == SVRREQ_JSON_NOMEM) {
      job->ErrCode = ERR_NO_MEMORY;
    } else if (dr != 0) {
      job->ErrCode = ERR_NOT_JSON;
    } else {
      const char* statusText = SvrRequest_Value(&rq, "status");
      if (statusText != nullptr) DebugLog("印刷データ作成 Status=%s", statusText);
      int status = SvrRequest_IntValue(&rq, "status", -1);
      if (status == 1 || status == -5) {
        // The path is sent in the download: cut, it would fetch another document or none. A
        // path too long for the job, or with a character that Shift-JIS cannot hold, fails it
        // as one from the list does.
        const char* path = SvrRequest_Value(&rq, "filePath");
        if (path != nullptr && !AnsiEscIsPlain(path)) {
          DebugLog("印刷データ作成 Shift-JISにない文字があるため印刷不可 filePath=%s PrnReqID=%s", path, job->PrnReqID);
          job->RsiFilePath[0] = 0;
          job->ErrCode = ERR_VALUE_NOT_SJIS;
          res = ERR_VALUE_NOT_SJIS;
        } else if (path != nullptr && !CopyWhole(job->RsiFilePath, sizeof(job->RsiFilePath), path)) {
          DebugLog("印刷データ作成 ファイルパスが長すぎるため印刷不可 %dByte filePath=%s PrnReqID=%s", (int)strlen(path),
                   path, job->PrnReqID);
          job->ErrCode = ERR_PATH_TOO_LONG;
          res = ERR_PATH_TOO_LONG;
        }
      } else if (status == -6) {
        // Finished at the service: no stage takes the job, and it is not reported.
        BatPrnJob_SetAllDone(job);
      } else if (status == -4 || status == -1) {
        // Not made yet: the path registration polls for it.
      } else if (status == -3) {
        job->ErrCode = ERR_MAKE_SYSTEM;
        res = ERR_MAKE_SYSTEM;
      } else if (status == -2) {
        job->ErrCode = ERR_MAKE_PARAMETER;
        res = ERR_MAKE_PARAMETER;
      } else {
        job->ErrCode = ERR_MAKE_FAILED;
        res = ERR_MAKE_FAILED;
      }
    }
  }

  SvrRequest_Close(&rq);
  int ms = (int)(GetTickCount() - startTick);
  DebugLog("印刷データ作成終了 %dms MN=%s", ms, job->RsiFilePath);
  GetLocalTime(&job->MakeEnd);
  job->MakeMs = ms;
  return res;
}

int RegisterRsiFilePath(SubThreadCtl* ctl) {
  BatPrnJob* job = SubThreadData_Of<BatPrnJob>(ctl);
  int slot = ctl->OwnerSlot;
  DebugLog("RSIデータファイルパス登録開始");
  GetLocalTime(&job->MakeStart);
  DWORD startTick = GetTickCount();

  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  SvrRequestScope scope{&rq};
  const char* userId = ThreadSlot_CheckIndex(slot) == 0 ? g_ThreadSlots[slot].UserID : "";

  int res = 0;
  ExStr body;
  bool sent = ReqBody_RsiPathRegist(&body, userId, job->TantoNCD, job->PrnReqID, job->RsiFilePath) == 0 &&
              SvrRequest_Post(&rq, slot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, job->PrnSvrName) == 0;
  if (!sent || !HasWholeReply(&rq)) {
    res = REGIST_NO_REPLY;
  } else {
    int dr = SvrRequest_DecodeJson(&rq, 0);
    if (dr == SVRREQ_JSON_NOMEM) {
      job->ErrCode = ERR_NO_MEMORY;
    } else if (dr != 0) {
      job->ErrCode = ERR_NOT_JSON;
    } else {
      const char* codeText = SvrRequest_Value(&rq, "StatusCode");
      if (codeText != nullptr) DebugLog("RSIファイルパス登録 StatusCode=%s", codeText);
      int code = SvrRequest_IntValue(&rq, "StatusCode", -1);
      if (code == -1 || code == 0)
        job->RetryFlag = 1;  // not ready yet
      else if (code != 1)
        job->ErrCode = ERR_MAKE_FAILED;
    }
  }

  SvrRequest_Close(&rq);
  int ms = (int)(GetTickCount() - startTick);
  DebugLog("RSIファイルパス登録完了 %dms", ms);
  GetLocalTime(&job->MakeEnd);
  job->MakeMs = ms;
  return res;
}
