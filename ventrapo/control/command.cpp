// The command dispatcher: the page writes a command into the Command property and the control
// runs it. Jobs run in background threads; the page learns of their end through ExecDone.
#include <string.h>

#include <atomic>

#include "commandnames.h"
#include "debuglog.h"
#include "dispmain.h"
#include "dispthread.h"
#include "enumprinter.h"
#include "execbatprn.h"
#include "logtransfer.h"
#include "pdfdownload.h"
#include "pelboprn.h"
#include "stagepolling.h"
#include "threadslot.h"
#include "threadstart.h"

// What one enumeration of the top-level windows looks for.
struct WindowMatchRecord {
  HWND hWnd;          // the last window that matched
  char TitlePart[256];
  BYTE Enable;        // 0 disable, 1 enable
};

BOOL EnableWindowsByTitleProc(HWND hWnd, LPARAM lParam) {
  WindowMatchRecord* rec = (WindowMatchRecord*)lParam;
  char title[256];
  memset(title, 0, sizeof(title));
  GetWindowTextA(hWnd, title, 255);
  if (strstr(title, rec->TitlePart) != NULL) {
    rec->hWnd = hWnd;
    EnableWindow(hWnd, rec->Enable ? TRUE : FALSE);
  }
  return TRUE;
}

// Kept for the page that once minimised itself; no command, property or thread calls it.
BOOL MinimizeBatPrintPageProc(HWND hWnd, LPARAM) {
  char title[1024];
  memset(title, 0, sizeof(title));
  GetWindowTextA(hWnd, title, 1023);
  if (strstr(title, "?ComServer=") != NULL) {
    DebugLog("ExecBatPrint.htmウィンドウを最小化します");
    ShowWindow(hWnd, SW_SHOWMINNOACTIVE);
    ShowWindow(hWnd, SW_FORCEMINIMIZE);
    BOOL res = ShowWindow(hWnd, SW_HIDE);
    DebugLog("ExecBatPrint.htmウィンドウを最小化しました res=%d", res);
  }
  return TRUE;
}

namespace {

void EnableWindowsByTitle(BYTE enable) {
  WindowMatchRecord rec;
  memset(&rec, 0, sizeof(rec));
  rec.hWnd = NULL;
  strcpy(rec.TitlePart, "ミルフォ");
  rec.Enable = enable;
  EnumWindows(EnableWindowsByTitleProc, (LPARAM)&rec);
}

// A job command that took over a job still working after its panel was closed: its threads start
// from slot 7 (no worker role uses it) once that job has ended, with the settings that the
// slot took at the command. The control's release stops it as any slot's thread.
const int kLaterJobSlot = 7;
std::atomic<Cpelboprn*> g_LaterJobControl{nullptr};
std::atomic<int> g_LaterJobKind{0};

bool StopRequested(int slot) {
  int stop = 0;
  ThreadSlot_GetStopRequest(slot, &stop);
  return stop != 0;
}

int LaterJobMain(int slot) {
  while (!JobFront_StartTakenOver()) {
    if (StopRequested(slot)) {
      JobFront_DropTakeOver();
      return 99;
    }
    Sleep(20);
  }
  // The release may have come as the job taken over ended: it starts nothing more.
  if (StopRequested(slot)) {
    JobFront_Ended();
    return 99;
  }
  g_LaterJobControl.load()->StartJobThreads(g_LaterJobKind, slot);
  return 0;
}

void ThreadProc_LaterJob(void* startWord) { ThreadProc_Worker<LaterJobMain>(startWord); }

}  // namespace

// A display thread that has seen the end of the last run (or the close button) is on its way out
// even while it is still recorded: a page that writes the next command as soon as ExecDone reads
// 1 would have it kept for the new job, and lose it a moment later.
void Cpelboprn::WaitForLeavingDisplayThread() {
  for (int i = 0; i < 500 && g_MainThreadHandle.load() != 0 && ThreadMain_Leaving(this); i++) Sleep(20);
}

void Cpelboprn::PrepareJobPanel() {
  WaitForLeavingDisplayThread();
  // A close click left from an earlier run would end the new display thread at once. The
  // workers' clicks go too: the job's first screen shows its buttons once the command has laid
  // it out, and a click on them from then on is the new run's.
  ClearClickFlags();
  ClearWorkerClicks();
}

int Cpelboprn::StartJob(int kind) {
  PrepareJobPanel();
  StartJobThreads(kind, -1);
  return 0;
}

void Cpelboprn::StartJobLater(int kind) {
  PrepareJobPanel();
  // The job's first screen shows while the job taken over ends.
  ChangeGamenMode(m_GamenMode);
  CopySettingsToSlot(kLaterJobSlot);
  ThreadSlot_Reset(kLaterJobSlot);
  g_LaterJobControl = this;
  g_LaterJobKind = kind;
  int started = StartWorkerThread(kLaterJobSlot, nullptr, &ThreadProc_LaterJob);
  DebugLog("画面を閉じた実行中のジョブを停止し、その終了後に開始します %d", started);
  if (started != 0) JobFront_DropTakeOver();
}

void Cpelboprn::StartJobThreads(int kind, int settingsFrom) {
  // Started later, the job may find the taken-over job's display thread still on its way out.
  WaitForLeavingDisplayThread();
  bool kept = g_MainThreadHandle.load() != 0;
  if (!kept) ThreadMain_Clear();
  if (Make_ThreadMain(this) != 0) m_MainThreadError = 100;
  // A display thread kept from the last job shows the new one from its first screen, as a new
  // display thread would: not the last job's mode, step, message and counters.
  if (kept) DispReq_NewJob(m_GamenMode);
  // The first screen is laid out before the job's front thread exists: laid out after it, it
  // would wipe what the front thread had already had drawn (a question's PC name, an outcome).
  ChangeGamenMode(m_GamenMode);

  DebugLog("Internet接続エラー設定 ConnectTimeOut=%d秒 RetryCount=%d回 RetryWaitTime=%dms",
           m_ConnectTimeOut, m_Error_RetryCount, m_Error_RetryWaitTime);
  DebugLog("PollingRetryCount=%d回 PollingRetryWaitTime=%d秒", g_PollingRetryCount.load(),
           g_PollingRetryWaitTime.load());

  auto settings = [this, settingsFrom](int slot) {
    if (settingsFrom < 0)
      CopySettingsToSlot(slot);
    else
      ThreadSlot_CopySettingsFrom(settingsFrom, slot);
  };
  // The front thread starts in a slot whose run state is reset: the ended thread of an earlier
  // job left its status and handle there.
  int started = 0;
  switch (kind) {
    case 1:
      settings(1);
      ThreadSlot_Reset(1);
      started = Make_ThreadEnumPrinter(1);
      DebugLog("プリンター列挙、登録スレッド %d", started);
      break;
    case 2:
      for (int slot = 0; slot <= 6; slot++) settings(slot);
      ThreadSlot_Reset(0);
      started = Make_ThreadExecBatPrn(0);
      DebugLog("一括印刷ダウンロード、実行 %d", started);
      break;
    case 3:
      settings(0);
      settings(1);
      ThreadSlot_Reset(0);
      started = Make_ThreadPDFDownload(0);
      DebugLog("PDFダウンロード、実行 %d", started);
      break;
    default:
      break;
  }
  // No front thread works: the next job command is taken.
  if (started != 0) JobFront_Ended();
}

HRESULT Cpelboprn::put_Command(BSTR newVal) {
  if (m_MultiplexExec) return S_OK;  // an inert control neither stores nor logs a command
  memset(m_Command, 0, sizeof(m_Command));
  PelboprnPutText(m_Command, sizeof(m_Command), newVal);

  using namespace pelboprn_commands;
  if (_stricmp(m_Command, kSetIEDisable) == 0) EnableWindowsByTitle(0);
  if (_stricmp(m_Command, kSetIEEnable) == 0) EnableWindowsByTitle(1);

  static const struct {
    const char* command;
    int kind;
    int gamenMode;
  } kJobs[3] = {{kEnumPrinter, 1, 1}, {kExecBatPrint, 2, 3}, {kPDFDownload, 3, 7}};
  for (int i = 0; i < 3; i++) {
    if (_stricmp(m_Command, kJobs[i].command) != 0) continue;
    // Refused while an earlier job's front thread works with its panel (its threads would share
    // the job list and the slots with the new one); one that only waits on its last screen is
    // ended first; one whose panel was closed is stopped, and the new job starts once it ended.
    bool panelGone = g_MainThreadHandle.load() == 0 || ThreadMain_Leaving(this);
    int take = JobFront_Take(panelGone);
    if (take == JOBFRONT_TAKE_REFUSED) {
      DebugLog("実行中のジョブがあるためコマンドを受け付けません %s", kJobs[i].command);
      break;
    }
    m_JobKind = kJobs[i].kind;
    // The display thread takes its first screen mode from m_GamenMode when it starts: the
    // job's mode is set before the thread exists, not after.
    m_GamenMode = kJobs[i].gamenMode;
    if (take == JOBFRONT_TAKE_NOW)
      StartJob(m_JobKind);
    else
      StartJobLater(m_JobKind);
  }

  if (_stricmp(m_Command, kGetComputerName) == 0) {
    char name[256];
    memset(name, 0, sizeof(name));
    DWORD size = 256;
    if (!GetComputerNameA(name, &size)) name[0] = 0;
    SysFreeString(m_DebugStatusString);
    m_DebugStatusString = PelboprnGetText(name);
  }

  if (_stricmp(m_Command, kExecDebugJob) == 0) {
    MessageBoxA(m_hWnd, "デバックジョブ開始", "", MB_OK);
    CopySettingsToSlot(LOGTRANSFER_SLOT);
    Make_ThreadLogTransfer(LOGTRANSFER_SLOT);  // returns when the transfer thread has ended
    MessageBoxA(m_hWnd, "デバックジョブ終了", "", MB_OK);
  }

  DebugLog("プロパイティ呼び出し　m_Command=%s", m_Command);
  return S_OK;
}
