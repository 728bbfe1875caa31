// The batch print run's front thread (slot 0): list thread in slot 1, then the creation,
// download, print and result threads in slots 2-5 while the progress screen follows the job
// list's counts.
#include "execbatprn.h"

#include <string.h>

#include "batprnlist.h"
#include "datadownload.h"
#include "datamake.h"
#include "dataprint.h"
#include "debuglog.h"
#include "dispthread.h"
#include "errorcodes.h"
#include "errormessage.h"
#include "inetsvr.h"
#include "jobfront.h"
#include "listrequest.h"
#include "recvbytes.h"
#include "resultreport.h"
#include "sjistext.h"
#include "threadstart.h"
#include "time64text.h"

namespace {

std::atomic<int> g_SubThreadTimeOut;

const int kPollMs = FRONT_POLL_MS;
const int kProgressMs = 500;

bool OwnStopRequest(int slot) {
  int stop = 0;
  ThreadSlot_GetStopRequest(slot, &stop);
  return stop != 0;
}

// On a last screen (JobFront_OnLastScreen) the run also gives way to the next job command.
bool LastScreenEnds(int slot) { return OwnStopRequest(slot) || JobFront_Claimed(); }

// Nobody can click on a panel that was closed: a last screen then ends the run unseen. The
// display thread has told the page already (ExecDone).
bool PanelGone(void) { return !DispReq_DisplayThreadThere(); }

// A request that is not taken in time only sets the run's result.
void Note(int* result, int code) {
  if (code != 0) *result = code;
}

// Starts a stage thread in a freshly reset slot. A thread that did not start counts as ended
// with the starter's result, so that nobody waits for it.
int StartStage(int slot, int (*starter)(int), const char* logFormat) {
  ThreadSlot_Reset(slot);
  int rc = starter(slot);
  DebugLog(logFormat, rc);
  if (rc != 0) {
    g_ThreadSlots[slot].Result = rc;
    g_ThreadSlots[slot].Status = 4;
  }
  return rc;
}

struct ListCounts {
  int32_t uqid = 0;
  int allcnt = 0, errorcnt = 0, noexeccnt = 0, datamakeadv = 0, dataloadadv = 0, printadv = 0,
      ressendadv = 0;
};

ListCounts ReadCounts(void) {
  ListCounts c;
  BatPrnList_Stats(&c.uqid, &c.allcnt, &c.errorcnt, &c.noexeccnt, &c.datamakeadv, &c.dataloadadv,
                   &c.printadv, &c.ressendadv);
  return c;
}

// The first bar shows downloaded jobs of all jobs, the second printed ones.
void SetProgress(const ListCounts& c) {
  DispReq_SetProgress(c.dataloadadv, c.allcnt);
  DispReq_SetSubProgress(c.printadv, c.allcnt);
}

int ListMessageCode(int listResult) {
  if (listResult == -2) return ERR_LIST_NO_SERVER;
  if (listResult == ERR_LIST_PRINTED || listResult == ERR_LIST_NO_DB || listResult == ERR_LIST_EXCHANGE ||
      listResult == ERR_LIST_NOT_RECEIVED)
    return listResult;
  return -1;
}

// Screen 4: why there is nothing to print, until its close button, the own stop request or the
// next job command. Its clicks were reset before.
int ListErrorPhase(int slot, int listResult, int result) {
  JobFront_OnLastScreen();
  char message[ERROR_MESSAGE_SIZE];
  char detail[ERROR_MESSAGE_SIZE];
  SYSTEMTIME now;
  GetLocalTime(&now);
  memset(detail, 0, sizeof(detail));
  FormatSystemTime(&now, detail);
  MakeErrorMessage(message, ListMessageCode(listResult), detail);
  WaitDispMessageFree();
  DispReq_SetMessage(message);
  // A stop clicked on the list screen has nothing left to stop: it does not close this screen.
  Note(&result, DispReq_ChangeGamen(4, DISPCLICK_KEEP_NONE));
  DispReq_Redraw(0);
  for (;;) {
    if (LastScreenEnds(slot)) {
      DebugLog("終了リクエスト受信");
      return result;
    }
    if (PanelGone()) return result;
    if (DispReq_Clicked(1)) {
      JobFront_EndRun();
      DebugLog("閉じるボタンをクリック");
      return result;
    }
    Sleep(kPollMs);
  }
}

struct Stage {
  int slot;
  int (*starter)(int);
  const char* startLog;
  const char* endLog;
};

const Stage kStages[4] = {
    {2, Make_ThreadDataMake, "印刷データ作成スレッド作成 %d", "印刷データ作成スレッド終了"},
    {3, Make_ThreadDataDownload, "印刷データダウンロードスレッド作成 %d",
     "印刷データダウンロードスレッド終了"},
    {4, Make_ThreadDataPrint, "印刷データ印刷スレッド作成 %d", "印刷データ印刷スレッド終了"},
    {5, Make_ThreadComi, "結果送信スレッド作成 %d", "結果送信スレッド終了"},
};

// In stage order: the result stage, which drains, takes its stop after the stages before it
// have taken theirs and claim nothing more.
void StopStages(void) {
  for (const Stage& s : kStages) ThreadSlot_RequestStop(s.slot, THREADSLOT_STOP_RUN);
}

// The four stage threads at work; the progress screen follows the list's counts.
void ProgressPhase(int slot) {
  bool startFailed = false;
  for (const Stage& s : kStages) {
    if (StartStage(s.slot, s.starter, s.startLog) != 0) startFailed = true;
  }
  // A stage that never started leaves its jobs undone for the stages after it: the others end
  // with what they have rather than wait for those jobs.
  if (startFailed) StopStages();

  bool ended[4] = {false, false, false, false};
  int endedCount = 0;
  for (;;) {
    for (int i = 0; i < 4; i++) {
      if (!ended[i] && g_ThreadSlots[kStages[i].slot].Status == 4) {
        DebugLog("%s", kStages[i].endLog);
        ended[i] = true;
        endedCount++;
      }
    }
    if (endedCount == 4) return;
    // A job command that took the run over after its panel was closed stops it as the stop
    // button does.
    if (DispReq_Clicked(1) || OwnStopRequest(slot) || JobFront_Claimed()) StopStages();

    ListCounts c = ReadCounts();
    if (g_ProgressNow != c.dataloadadv || g_SubProgressNow != c.printadv) {
      SetProgress(c);
      DispReq_Redraw(0);
    }
    Sleep(kProgressMs);
  }
}

// Screen 6: the failed jobs, until its close button, the own stop request or the next job
// command.
int DetailPhase(int slot, int result) {
  Note(&result, DispReq_ClickReset());
  // The list's 閉じる is button 1, the stop of the stages before: nothing clicked on the result
  // screen or earlier reaches it.
  Note(&result, DispReq_ChangeGamen(6, DISPCLICK_KEEP_NONE));
  DispReq_SetStep(99);
  DispReq_Redraw(0);
  for (;;) {
    if (LastScreenEnds(slot)) return 99;
    if (PanelGone()) return result;
    if (DispReq_Clicked(1)) {
      JobFront_EndRun();
      return result;
    }
    Sleep(kPollMs);
  }
}

// Screen 5 at its end: close, details, the own stop request or the next job command.
int ResultPhase(int slot, int result) {
  // The stages have ended: from here on the run only shows what they did.
  JobFront_OnLastScreen();
  ListCounts c = ReadCounts();
  SetProgress(c);
  DispReq_SetStep(c.errorcnt == 0 ? 1 : 2);
  Note(&result, DispReq_ClickReset());
  // A stop clicked as the stages ended has nothing left to stop: the display thread forgets it
  // once it has drawn the step's buttons, and the detail list never reads it as its 閉じる.
  Note(&result, DispReq_Redraw(1));
  for (;;) {
    // The claim first: a close clicked in the same moment as the next command must not end
    // the new job for the page.
    if (LastScreenEnds(slot)) return 99;
    if (PanelGone()) return result;
    if (DispReq_Clicked(3)) {
      JobFront_EndRun();
      return result;
    }
    if (DispReq_Clicked(2)) return DetailPhase(slot, result);
    Sleep(kPollMs);
  }
}

}  // namespace

int ExecBatPrnMain(int slot) {
  DebugLog("ExecBatPrnスレッド処理");
  // Not the log transfer's slot: each transfer gives it the control's settings as it starts,
  // and the transfer at the release may be reading them while this thread begins.
  static const int kJobSlots[6] = {0, 1, 2, 3, 4, 5};
  int result = JobFront_Begin(slot, kJobSlots, 6);
  if (result != 0) return result;
  int listResult = 0;

  ThreadSlot_Reset(1);
  StartReceiveCount();
  int started = Make_ThreadGetBatPrnList(1);
  DebugLog("一括印刷リスト取得スレッド作成 %d", started);

  // Screen 3 and its stop button are already shown: the command laid them out once the job
  // start had reset the clicks. A reset here would wipe a stop clicked in the meantime; a redraw
  // that is waited for keeps it and still tells whether a display thread takes the requests.
  // When none does, the run ends once the list has arrived (71) rather than print unseen.
  DispReq_SetGamenMode(3);
  Note(&result, ShowNothingReceivedYet());

  if (started == 0) {
    // The list phase: the bytes received, until the list thread ends; the stop button cancels
    // the list request through slot 1's stop request.
    Note(&result, FollowDataThreadBytes());
    listResult = g_ThreadSlots[1].Result;
  } else {
    // No list thread: nothing was received, the run shows the connection failure.
    listResult = -1;
  }
  DebugLog("一括印刷エラーコード=%d", listResult);
  ThreadSlot_Reset(1);

  DebugLog("一括印刷リスト取得スレッド終了");
  ShowFinalReceivedBytes();

  // Clicks are reset before the next screen shows its buttons: a quick click on them is never
  // lost. A stop clicked on the list screen that this thread had not read yet outlives the reset
  // and ends the run here, before anything is printed.
  if (result == 0) {
    Note(&result, DispReq_ClickReset());
    if (DispReq_Clicked(1)) Note(&result, ERR_RECEIVE_CANCELLED);
  }
  if (result != 0) {
    JobFront_EndRun();
    return result;
  }

  if (ReadCounts().allcnt == 0) return ListErrorPhase(slot, listResult, result);

  // A stop clicked on the list screen since the reset stops the stages.
  Note(&result, DispReq_ChangeGamen(5, DISPCLICK_KEEP_STOP));
  ProgressPhase(slot);
  return ResultPhase(slot, result);
}

void ThreadProc_ExecBatPrn(void* startWord) {
  ThreadProc_Worker<ExecBatPrnMain>(startWord);
  JobFront_Ended();
}

int Make_ThreadExecBatPrn(int slot) {
  return StartWorkerThread(slot, &g_SubThreadTimeOut, &ThreadProc_ExecBatPrn);
}
