// The print result report (program UTL805320): the stage's job loop, and one request per job
// with the print status (1 printed, 9 failed) and the page count.
#include "resultreport.h"

#include <cstring>

#include "batprnlist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "reqform.h"
#include "sjistext.h"
#include "stageloop.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "svrrequestscope.h"

std::atomic<int> g_SubThreadTimeOut_Comi{SUBTHREAD_TIMEOUT_POLLS};

namespace {

const int PRNSTS_PRINTED = 1;
const int PRNSTS_FAILED = 9;


// A job that leaves the stage without the service's answer to its report (the service lists it
// again): every job whose report was cut off, and every printed job whose report the service did
// not accept, however the report ended.
const char kUnreported[] = "Comiスレッド 結果未送信 PrnReqID=%s";

// Reports one job through a sub-thread and puts the outcome into *job. A report runs under its
// own time-out: after the run's stop (the stage drains) it goes on as before, and only the
// control's release cancels it.
void ReportJob(int slot, void*, BatPrnJob* job, DWORD) {
  const bool printed = job->ErrCode == 0;  // reported as printed
  int work = 0;
  int res = SubThreadData_RunCopy(slot, "Comi", SubThread_SendResult, g_SubThreadTimeOut_Comi, job, &work,
                                  THREADSLOT_STOP_RELEASE);
  if (res != 0)
    job->ErrCode = res;  // cut off or never run: the runner's code
  else if (work != 0)
    job->ErrCode = ERR_NO_REPLY;
  // A printed job keeps no code of its own but its report's: any code now says that the service
  // has not recorded the print, and the next list offers the document again. The detail list
  // must say it printed, so that nobody prints it a second time.
  const bool unrecorded = printed && job->ErrCode != 0;
  if (res != 0 || unrecorded) DebugLog(kUnreported, job->PrnReqID);
  if (unrecorded) job->ErrCode = ERR_RESULT_UNRECORDED;
}

// Ends once every job has been taken for reporting. After a stop it still reports every job
// whose printing has ended (printed or failed), also those that the other stages put down after
// the stop: a printed document that is never reported would be printed again by the next run.
// A job that the stop itself cut short was finished by no stage and stays unreported.
const StageLoop kResultStage = {
    BATPRN_FIND_RESULT,
    &BatPrnJob::ResSendState,
    {BATPRN_FIND_UNREPORTED, 0},
    ReportJob,
    {"Comiスレッド処理データヒット", "Comiスレッド共有メモリ読み込み =%d", "Comiスレッド 共有メモリ書き込み =%d",
     "Comスレッド 送信するデータもなく、未処理のデータもない為終了", "Comiスレッド 終了指示の為、終了",
     "Comiスレッド 終了指示受信 印刷を終えたデータの結果送信後に終了", kUnreported},
    BATPRN_FIND_RESULT_FINISHED,
};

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
  return StageLoop_Run(slot, &kResultStage, nullptr);
}

void ThreadProc_Comi(void* startWord) { ThreadProc_Worker<ComiMain>(startWord); }

int Make_ThreadComi(int slot) { return StartWorkerThread(slot, &g_SubThreadTimeOut_Comi, ThreadProc_Comi); }
