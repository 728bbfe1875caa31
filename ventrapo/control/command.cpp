// The command dispatcher: the page writes a command into the Command property and the control
// runs it. Jobs run in background threads; the page learns of their end through ExecDone.
#include <string.h>

#include "commandnames.h"
#include "debuglog.h"
#include "dispmain.h"
#include "dispthread.h"
#include "enumprinter.h"
#include "execbatprn.h"
#include "jobfront.h"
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

}  // namespace

// Each job has a display thread of its own, which tells the page of that job's end only. One
// that an earlier job left (on its last screen, or on its way out after that job's end or the
// close button) is asked to stop and waited for.
void Cpelboprn::EndDisplayThread() {
  if (g_MainThreadHandle.load() == 0) return;
  g_MainStopReq = 1;
  for (int i = 0; i < 500 && g_MainThreadHandle.load() != 0; i++) Sleep(20);
}

void Cpelboprn::SetExecDoneFor(int job) {
  std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
  if (job != JobFront_Current()) return;
  m_ExecDone = 1;
  m_ExecDoneByEnd = 1;
}

int Cpelboprn::StartJob(int kind) {
  const int job = JobFront_Current();
  EndDisplayThread();
  // A close click left from an earlier run would end the new display thread at once, and its
  // other clicks were made on that run's screens (the workers' click flags go with the block).
  ClearClickFlags();
  // A display thread that did not leave in time stays recorded: no second one starts beside it.
  // The new one finds the request block clear: nothing the last run left there (its end flag,
  // its step, its counts) reaches the new job, and the new thread clears nothing itself, however
  // late it begins after the job's front thread.
  if (g_MainThreadHandle.load() == 0) {
    ThreadMain_Clear();
    DispReq_Clear();
    g_GamenMode = m_GamenMode.load();
  }
  g_MainThreadJob = job;
  if (Make_ThreadMain(this) != 0) m_MainThreadError = 100;
  // The first screen is laid out before the job's front thread exists: laid out after it, it
  // would wipe what the front thread had already had drawn (a question's PC name, an outcome).
  ChangeGamenMode(m_GamenMode);

  DebugLog("Internet接続エラー設定 ConnectTimeOut=%d秒 RetryCount=%d回 RetryWaitTime=%dms",
           m_ConnectTimeOut, m_Error_RetryCount, m_Error_RetryWaitTime);
  DebugLog("PollingRetryCount=%d回 PollingRetryWaitTime=%d秒", g_PollingRetryCount.load(),
           g_PollingRetryWaitTime.load());

  static const struct {
    int kindSlot;  // the slot of the kind's front thread
    int (*starter)(int);
    const char* log;
  } kFronts[3] = {{1, Make_ThreadEnumPrinter, "プリンター列挙、登録スレッド %d"},
                  {0, Make_ThreadExecBatPrn, "一括印刷ダウンロード、実行 %d"},
                  {0, Make_ThreadPDFDownload, "PDFダウンロード、実行 %d"}};
  if (kind < 1 || kind > 3) return 0;
  // The front thread gets the settings in its slot, which it hands on to the job's other slots
  // once no thread of an earlier job uses them (JobFront_Begin). Its slot's run state is reset:
  // the ended thread of an earlier job left its status and handle there.
  int slot = JobFront_Slot(kFronts[kind - 1].kindSlot);
  int started = -1;
  if (slot >= 0) {
    CopySettingsToSlot(slot);
    ThreadSlot_Reset(slot);
    JobFront_Hand(slot, job);
    started = kFronts[kind - 1].starter(slot);
  }
  DebugLog(kFronts[kind - 1].log, started);
  // No front thread works: the next job command is taken.
  if (started != 0) JobFront_NotStarted(job);
  return 0;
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
    // the job list and the slots with the new one). One that only waits on its last screen is
    // ended first; one whose panel was closed is stopped, and the new job's front thread waits
    // for it to drain before the job starts.
    bool panelGone = g_MainThreadHandle.load() == 0 || ThreadMain_Leaving(this);
    if (JobFront_Take(panelGone) == 0) {
      DebugLog("実行中のジョブがあるためコマンドを受け付けません %s", kJobs[i].command);
      break;
    }
    {
      // ExecDone speaks for the new job from here on: no earlier job's end writes it any more,
      // and a 1 that one wrote after the page's last write is taken back.
      std::lock_guard<std::recursive_mutex> guard(JobFront_Lock());
      if (m_ExecDoneByEnd) {
        m_ExecDone = 0;
        m_ExecDoneByEnd = 0;
      }
    }
    m_JobKind = kJobs[i].kind;
    // The display thread takes its first screen mode from m_GamenMode when it starts: the
    // job's mode is set before the thread exists, not after.
    m_GamenMode = kJobs[i].gamenMode;
    StartJob(m_JobKind);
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
