// The print result report (program UTL805320): the stage's job loop, and one request per job
// with the print status (1 printed, 9 failed) and the page count.
#include "resultreport.h"

#include <cstring>

#include "batprnlist.h"
#include "debuglog.h"
#include "reqform.h"
#include "sjistext.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "svrrequestscope.h"

std::atomic<int> g_SubThreadTimeOut_Comi{SUBTHREAD_TIMEOUT_POLLS};

namespace {

const int PRNSTS_PRINTED = 1;
const int PRNSTS_FAILED = 9;

// Codes the report leaves in the job.
const int ERR_RESULT_REFUSED = 60;  // "StatusCode" missing or other than 0 and -80
const int ERR_RESULT_NOTJSON = 61;
const int ERR_RESULT_NOMEM = 63;
const int ERR_RESULT_NOREPLY = -20;

// Reports one job through a sub-thread and puts the outcome into *job.
void ReportJob(int slot, BatPrnJob* job) {
  int work = 0;
  int res = SubThreadData_RunCopy(slot, "Comi", SubThread_SendResult, g_SubThreadTimeOut_Comi, job, &work);
  if (res != 0)
    job->ErrCode = res;  // cut off or never run: the runner's code
  else if (work != 0)
    job->ErrCode = ERR_RESULT_NOREPLY;
}

}  // namespace

int SendPrintResult(SubThreadCtl* ctl) {
  BatPrnJob* job = SubThreadData_Of<BatPrnJob>(ctl);
  const int slot = ctl->OwnerSlot;
  DebugLog("結果送信開始");
  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  SvrRequestScope scope{&rq};

  const int prnSts = job->ErrCode == 0 ? PRNSTS_PRINTED : PRNSTS_FAILED;
  const char* user = ThreadSlot_CheckIndex(slot) == 0 ? g_ThreadSlots[slot].UserID : "";
  ExStr body;
  int result = 0;
  int sent = ReqBody_PrintResult(&body, user, job->TantoNCD, job->PrnReqID, prnSts, job->PrnPage);
  if (sent == 0)
    sent = SvrRequest_Post(&rq, slot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, job->PrnSvrName);
  if (sent != 0) {
    DebugLog("結果送信 送信データを用意できません res=%d", sent);
    job->ErrCode = ERR_RESULT_NOMEM;
  } else if (!SvrRequest_HasReply(&rq) || rq.InetResult != 0) {
    // Part of a reply may read as an acceptance it never was: a body that broke off is none.
    result = -2;
  } else {
    int decoded = SvrRequest_DecodeJson(&rq, 0);
    if (decoded == SVRREQ_JSON_NOMEM) {
      job->ErrCode = ERR_RESULT_NOMEM;
    } else if (decoded != 0) {
      job->ErrCode = ERR_RESULT_NOTJSON;
    } else {
      const char* code = SvrRequest_Value(&rq, "StatusCode");
      if (code != nullptr) DebugLog("結果送信 StatusCode=%s", code);
      int status = SvrRequest_IntValue(&rq, "StatusCode", -1);
      if (status != 0 && status != -80) job->ErrCode = ERR_RESULT_REFUSED;
    }
  }
  int elapsed = SvrRequest_Close(&rq);
  DebugLog("結果送信終了 %dms", elapsed);
  return result;
}

void SubThread_SendResult(SubThreadCtl* ctl) { SubThread_BodyShared<BatPrnJob, SendPrintResult>(ctl); }

int ComiMain(int slot) {
  DebugLog("Comiスレッド処理");
  for (;;) {
    DataListNode* ref = nullptr;
    int32_t uqid = 0;
    if (BatPrnList_Take(BATPRN_FIND_RESULT, &ref, &uqid) == -1) {
      DebugLog("Comiスレッド処理データヒット");
      BatPrnJob job;
      memset(&job, 0, sizeof(job));
      int read = BatPrnList_Read(ref, &job, uqid);
      DebugLog("Comiスレッド共有メモリ読み込み =%d", read);
      if (read == 0) {
        ReportJob(slot, &job);
        job.ResSendState = BATPRN_STATE_DONE;
        int written = BatPrnList_Write(ref, &job, uqid);
        DebugLog("Comiスレッド 共有メモリ書き込み =%d", written);
      }
    } else if (BatPrnList_Peek(BATPRN_FIND_UNREPORTED, &ref, &uqid) == 0) {
      DebugLog("Comスレッド 送信するデータもなく、未処理のデータもない為終了");
      break;
    }
    int stop = 0;
    ThreadSlot_GetStopRequest(slot, &stop);
    if (stop) {
      DebugLog("Comiスレッド 終了指示の為、終了");
      break;
    }
    Sleep(1);
  }
  return 0;
}

void ThreadProc_Comi(void* startWord) { ThreadProc_Worker<ComiMain>(startWord); }

int Make_ThreadComi(int slot) { return StartWorkerThread(slot, &g_SubThreadTimeOut_Comi, ThreadProc_Comi); }
