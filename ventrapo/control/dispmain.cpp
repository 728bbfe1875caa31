// The display thread: polls the display request block every 100 ms, carries out what the
// workers ask of the status window and turns the panel's clicks into flags for them. It draws
// the control's window, so it lives with the control; the workers know only the block.
#include "dispmain.h"

#include <stdio.h>
#include <string.h>

#include "batprnlist.h"
#include "debuglog.h"
#include "dispthread.h"
#include "listviewdata.h"
#include "objbase.h"
#include "pelboprn.h"
#include "testhold.h"

int Make_ThreadMain(Cpelboprn* control) {
  if (g_MainThreadHandle.load() != 0) return 40;
  uintptr_t h = _beginthread(thread_main, 0, control);
  if (h == (uintptr_t)-1 || h == 0) return -1;
  g_MainThreadHandle = (HANDLE)h;
  return 0;
}

namespace {

// Percent of count over total, 0 for no total, cut toward zero.
int Percent(int now, int max) {
  if (max == 0) return 0;
  return (int)((double)now / (double)max * 100.0);
}

// Whether `step` of `mode` is the outcome or result step, whose buttons mean something else than
// the running screen's (the stop becomes 閉じる, or gives way to 詳細 and 閉じる).
bool IsEndStep(int mode, int step) { return (mode == 1 && step == 1) || (mode == 5 && step != 0); }

// Draws the current mode's values at `step`.
void DrawCurrentMode(Cpelboprn* pThis, int step) {
  char text[DISP_MESSAGE_SIZE + 256];
  switch (g_GamenMode.load()) {
    case 1:
      pThis->SetProgressBar(0, Percent(g_ProgressNow, g_ProgressMax));
      if (step == 1) {
        snprintf(text, sizeof(text), "( %d / %d )\r\n%s", g_ProgressNow.load(), g_ProgressMax.load(),
                 g_DispMessage);
        pThis->SetButtonImage(1, 7);
      } else {
        snprintf(text, sizeof(text), "( %d / %d )", g_ProgressNow.load(), g_ProgressMax.load());
      }
      pThis->SetCtrlText(206, text);
      break;
    case 2:
      snprintf(text, sizeof(text),
               "すでにプリンター情報は登録されています。\r\n再登録しますか？\r\n\r\n情報収集PC名：%s",
               g_DispMessage);
      pThis->SetCtrlText(221, text);
      break;
    case 3:
    case 7:
      pThis->SetCtrlText(206, g_DispMessage);
      break;
    case 4:
    case 8:
      pThis->SetCtrlText(221, g_DispMessage);
      break;
    case 5:
      pThis->SetProgressBar(0, Percent(g_ProgressNow, g_ProgressMax));
      snprintf(text, sizeof(text), "( %d / %d )", g_ProgressNow.load(), g_ProgressMax.load());
      pThis->SetCtrlText(206, text);
      pThis->SetProgressBar(1, Percent(g_SubProgressNow, g_SubProgressMax));
      snprintf(text, sizeof(text), "( %d / %d )", g_SubProgressNow.load(), g_SubProgressMax.load());
      pThis->SetCtrlText(219, text);
      if (step != 0) {
        // Button 1 goes away but keeps its enabled state.
        pThis->ShowButton(1, 0, IsWindowEnabled(GetDlgItem(pThis->m_hWnd, 201)));
        if (step == 2) {
          pThis->ShowButton(2, 1, 1);
          pThis->ShowButton(3, 1, 0);
          pThis->SetCtrlText(234, "確認事項が発生しているため、詳細ボタンを押して、確認してください。");
        } else {
          pThis->ShowButton(2, 1, 0);
          pThis->ShowButton(3, 1, 1);
        }
      }
      break;
    case 6:
      if (step == 99) {
        DrawErrorList(pThis);
        // A new step that a worker wrote meanwhile stays for its own request.
        int drawn = 99;
        g_GamenStep.compare_exchange_strong(drawn, 0);
      }
      break;
    default:
      break;
  }
}

// The run's end (either end flag) or the close button: the run is over for the page.
bool RunOverForThePage(const Cpelboprn* pThis) {
  return g_WorkerDone != 0 || pThis->m_CloseClick != 0 || g_WorkerDone2 != 0;
}

// A request is taken before anything it shows is read: a worker that raises it again while it is
// carried out (the flag back at RAISED) has it carried out once more at the next poll, and only
// a pass that read the worker's values answers it.
bool TakeRequest(std::atomic<int32_t>* flag) {
  int32_t raised = DISPREQ_RAISED;
  return flag->compare_exchange_strong(raised, DISPREQ_TAKEN);
}

void AnswerRequest(std::atomic<int32_t>* flag) {
  int32_t taken = DISPREQ_TAKEN;
  flag->compare_exchange_strong(taken, DISPREQ_NONE);
}

// The panel's clicks (the control's click members) become the workers' click flags.
void TakeClicks(Cpelboprn* pThis) {
  std::atomic<int>* members[3] = {&pThis->m_Button1Click, &pThis->m_Button2Click, &pThis->m_Button3Click};
  std::atomic<int32_t>* flags[3] = {&g_Button1Click, &g_Button2Click, &g_Button3Click};
  for (int i = 0; i < 3; i++) {
    int32_t none = DISPCLICK_NONE;
    if (*members[i] != 0 && flags[i]->compare_exchange_strong(none, DISPCLICK_TAKEN))
      DebugLog("thread_main Button%dClick", i + 1);
  }
}

// The clicks as the front thread moves on: those that it has read are done and forgotten. Of
// those not read yet, the buttons in `keep` stay, and one still waiting in its member is taken
// now; the others are forgotten, member and all.
//
// A click reset keeps every click not read yet: the front thread that asked for it looks at the
// clicks once it returns, and a stop clicked as it moved on to its next screen is carried out
// rather than thrown away. Buttons with new meanings (a mode change, the result or outcome step)
// keep only what the screen that follows carries (dispthread.h). They are settled just before
// the new buttons are drawn: a click on a new button as soon as it shows is never lost (a page's
// script makes it at once), and a click on an old one can still come only in the instant between
// the settling and the drawing. The close button is never forgotten here: the display thread
// leaves at its next poll (only a job start clears it).
void SettleClicks(Cpelboprn* pThis, int keep) {
  std::atomic<int>* members[3] = {&pThis->m_Button1Click, &pThis->m_Button2Click, &pThis->m_Button3Click};
  std::atomic<int32_t>* flags[3] = {&g_Button1Click, &g_Button2Click, &g_Button3Click};
  for (int i = 0; i < 3; i++) {
    int32_t read = DISPCLICK_READ;
    if ((keep & (1 << i)) == 0) {
      *flags[i] = DISPCLICK_NONE;
      *members[i] = 0;
    } else if (flags[i]->compare_exchange_strong(read, DISPCLICK_NONE)) {
      *members[i] = 0;
    }
  }
  TakeClicks(pThis);
}

// `stepShown`: the current mode's outcome or result step has been drawn (its clicks settled).
void CarryOutRequests(Cpelboprn* pThis, bool* stepShown) {
  if (TakeRequest(&g_DispReq_Change)) {
    TestHold_At(TESTHOLD_DISP_REQUEST);
    int mode = g_DispReq_GamenMode;
    DebugLog("thread_main 画面モード変更要求 g_DispReq_GamenMode=%d", mode);
    SettleClicks(pThis, g_DispReq_ClickKeep);
    pThis->ChangeGamenMode(mode);
    g_GamenMode = mode;
    g_GamenStep = 0;
    *stepShown = false;
    DebugLog("thread_main 画面モード変更要求 終了");
    AnswerRequest(&g_DispReq_Change);
  }
  if (TakeRequest(&g_ClickReset)) {
    TestHold_At(TESTHOLD_DISP_REQUEST);
    DebugLog("thread_main クリック情報初期化");
    SettleClicks(pThis, DISPCLICK_KEEP_ALL);
    DebugLog("thread_main クリック情報初期化終了");
    AnswerRequest(&g_ClickReset);
  }
  if (TakeRequest(&g_DispReq_Redraw)) {
    TestHold_At(TESTHOLD_DISP_REQUEST);
    DebugLog("thread_main 画面描画要求 g_GamenMode=%d g_GamenStep=%d", g_GamenMode.load(),
             g_GamenStep.load());
    const int step = g_GamenStep;
    if (IsEndStep(g_GamenMode, step) && !*stepShown) {
      *stepShown = true;
      // The collection's stop, which nothing reads while it collects, ends the run on the
      // outcome; the stages' stop has nothing left to stop.
      SettleClicks(pThis, g_GamenMode == 1 ? DISPCLICK_KEEP_STOP : DISPCLICK_KEEP_NONE);
    }
    DrawCurrentMode(pThis, step);
    InvalidateRect(pThis->m_hWnd, NULL, TRUE);
    AnswerRequest(&g_DispReq_Redraw);
    DebugLog("thread_main 画面描画要求終了");
  }
}

}  // namespace

bool ThreadMain_Leaving(const Cpelboprn* control) { return RunOverForThePage(control) || g_MainStopReq != 0; }

void thread_main(void* control) {
  Cpelboprn* pThis = (Cpelboprn*)control;
  // The job start cleared the request block before it started this thread: a thread that
  // begins late must not wipe what the job's front thread has asked of it meanwhile.
  TestHold_At(TESTHOLD_DISP_START);
  CoInitialize(NULL);
  g_GamenMode = pThis->m_GamenMode.load();
  // The job this thread shows, as the job start recorded it: only that job's end is told to the
  // page, never an earlier job's once a later command was taken.
  const int job = g_MainThreadJob;
  g_MainThreadRunning = 1;
  DebugLog("メインスレッド開始");

  int repaint = 0;
  bool stepShown = false;
  for (;;) {
    // The end is read before the requests: what a worker asked before it ended the run (its
    // last counter, its outcome) is on the panel before the page reads ExecDone.
    bool over = RunOverForThePage(pThis);
    TestHold_At(TESTHOLD_DISP_END_READ);
    CarryOutRequests(pThis, &stepShown);
    if (over) {
      pThis->SetExecDoneFor(job);
      break;
    }
    TestHold_At(TESTHOLD_DISP_CLICKS);
    TakeClicks(pThis);
    if (g_MainStopReq) break;
    Sleep(100);
    if (++repaint > 100) {
      repaint = 0;
      InvalidateRect(pThis->m_hWnd, NULL, TRUE);
    }
  }

  DebugLog("メインスレッド終了");
  g_MainThreadRunning = 0;
  g_MainThreadHandle = 0;
  CoUninitialize();
}

void DrawErrorList(Cpelboprn* pThis) {
  HWND hWnd = pThis->m_hWnd;
  SetListViewData(hWnd, 210, 0, "0ステータス,0対象帳票,0内容");
  SetListViewData(hWnd, 210, 3, "200,300,100");
  int count = 0;
  int errors = 0;
  char row[2048];
  EnterCriticalSection(&g_BatPrnListLock);
  for (DataListNode* rec = g_BatPrnList; rec != NULL; rec = rec->next) {
    const BatPrnJob* job = (const BatPrnJob*)rec->data;
    if (job == NULL) continue;
    count++;
    if (job->ErrCode == 0) continue;
    MakeErrorListRow(row, sizeof(row), job->ErrCode, job->GroupName, job->KaishaName,
                     job->ReportName, &job->ErrTime);
    SetListViewData(hWnd, 210, 1, row);
    errors++;
    DebugLog("エラーリスト ErrCode=%d [%s]", job->ErrCode, row);
  }
  LeaveCriticalSection(&g_BatPrnListLock);
  char text[256];
  snprintf(text, sizeof(text), "一括印刷帳票数  %d件　　　　確認事項  %d件", count, errors);
  pThis->SetCtrlText(214, text);
}
