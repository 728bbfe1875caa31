// The print stage: claims downloaded jobs from the job list, prints each through the report
// engine and writes it back with its outcome for the result stage.
//
// Every engine call that fails is caught here, and only the engine's own error type: the job
// at hand fails with the code of its step and the thread goes on with the next job.
#include "dataprint.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "batprnlist.h"
#include "coreports.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "memtrack.h"
#include "printjob.h"
#include "ole.h"
#include "rsidatas.h"
#include "sjistext.h"
#include "stageloop.h"
#include "threadslot.h"
#include "threadstart.h"
#include "windows.h"

namespace {

std::atomic<int> g_SubThreadTimeOut;  // set by the starter; this stage runs no sub-thread


const char* const SWITCH_PRINTMODE1 = "PrintMode1.sw";
const char* const TRAY_NONE = "トレイ情報無し";
// TrayNo is the bin number plus 1. The engine's DefaultSource carries a bin in 16 bits, 0 to
// 32767; TrayNo 0 (a list entry without a tray) puts -1, which the engine takes as the printer's
// own tray. A TrayNo beyond these would wrap to another bin (or overflow): the job fails.
const int32_t TRAYNO_MIN = 0;
const int32_t TRAYNO_MAX = 32768;

// The thread's apartment, closed on every way out (a forced end unwinds through here too).
struct Apartment {
  HRESULT hr;
  Apartment() : hr(CoInitialize(NULL)) {}
  ~Apartment() { End(); }
  void End() {
    if (SUCCEEDED(hr)) CoUninitialize();
    hr = E_FAIL;
  }
};

// The stage's one copy of a job's print data, freed as soon as the engine has opened it.
struct DataCopy {
  char* text = NULL;
  size_t len = 0;
  ~DataCopy() { Free(); }
  void Free() {
    if (text) MemFree(text, "DataPrintMain");
    text = NULL;
  }
};

int MsSince(DWORD tick) { return (int)(GetTickCount() - tick); }

// Takes the job's data out of the store in one hold of the store lock, so that the download
// stage can store the next document while this one prints. The store's buffer becomes the
// stage's copy: a document of tens of megabytes is not copied once more. No entry leaves no
// copy.
void TakePrintData(const char* name, DataCopy* copy) {
  RSIDatas_Lock();
  int res = RSIDatas_Take(name, &copy->text, &copy->len);
  if (res == 0)
    DebugLog("内部保持RSIデータ解放 結果=%d %dByte %dデータ", res, (int)g_RSIDatasSize,
             g_RSIDatasCount);
  RSIDatas_Unlock();
}

// Printer items are fetched afresh for every access; an index stands for one printer.
CrPrinter PrinterAt(const CoReports& eng, int index) { return eng.GetPrinters().GetItem(index); }

// Step: open the data and read its page count. 0 or ERR_OPEN; the copy is freed either way.
int OpenJobDocument(const CoReports& eng, BatPrnJob* job, DataCopy* data, DWORD startTick) {
  DebugLog("OpenBase64Document開始 DataLen=%d %s %s %s [PrnReqID=%s]", (int)data->len,
           job->GroupName, job->KaishaName, job->ReportName, job->PrnReqID);
  try {
    LONG res = eng.OpenBase64(data->text, data->len);
    int ms = MsSince(startTick);
    DebugLog("%dms opendoc res = %d", ms, (int)res);
    job->OpenMs = ms;
    data->Free();
    if (res != 0) {
      GetLocalTime(&job->ErrTime);
      return ERR_OPEN;
    }
    job->PrnPage = eng.GetDocument().GetAllPages();
    DebugLog("ページ数 = %d", job->PrnPage);
    return 0;
  } catch (const CoReportsError&) {
    data->Free();
    GetLocalTime(&job->ErrTime);
    return ERR_OPEN;
  }
}

// Step: the engine's printer of the job's name, compared without regard to case. Its index,
// -1 when none has that name; throws when the engine fails.
int FindPrinter(const CoReports& eng, const BatPrnJob* job) {
  DebugLog("印刷対象プリンター検索開始 検索対象[%s]", job->PrnName);
  char name[256] = "";
  int found = -1;
  LONG count = eng.GetPrinters().GetCount();
  for (int i = 0; i < count; i++) {
    PrinterAt(eng, i).GetPrinterName(name, sizeof(name));
    if (SjisCompareNoCase(name, job->PrnName) == 0) {
      found = i;
      break;
    }
  }
  DebugLog("印刷対象プリンター検索終了 %d [%s]", found, name);
  return found;
}

// Appends to a log text without passing its end.
void Append(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* buf, size_t size, const char* format, ...) {
  size_t used = strlen(buf);
  if (used + 1 >= size) return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf + used, size - used, format, ap);
  va_end(ap);
}

// The settings the document is about to be printed with, as one log line.
void LogPrintSettings(const CoReports& eng, int index) {
  char text[1024] = "";
  char value[65];
  PrinterAt(eng, index).GetPaperName(value, sizeof(value));
  Append(text, sizeof(text), "\r\nCrPrinter\r\n PaperName=%s ", value);
  LONG paperSize = PrinterAt(eng, index).GetPaperSize();
  Append(text, sizeof(text), "PaperSize=%d ", (int)paperSize);
  if (paperSize == 8) Append(text, sizeof(text), "(A3) ");
  if (paperSize == 9) Append(text, sizeof(text), "(A4) ");
  if (paperSize == 10) Append(text, sizeof(text), "(A4Small) ");
  Append(text, sizeof(text), "PaperLength=%d ", (int)PrinterAt(eng, index).GetPaperLength());
  Append(text, sizeof(text), "PaperWidth=%d ", (int)PrinterAt(eng, index).GetPaperWidth());
  Append(text, sizeof(text), "\r\nCrView\r\n PrintMode=%d ", (int)eng.GetPrintMode());
  Append(text, sizeof(text), "Flags=%d ", (int)eng.GetFlags());
  Append(text, sizeof(text), "\r\nCrDocument\r\n AllPages=%d ", (int)eng.GetDocument().GetAllPages());
  eng.GetDocument().GetAuthor(value, sizeof(value));
  Append(text, sizeof(text), "Author=%s ", value);
  eng.GetDocument().GetDocumentName(value, sizeof(value));
  Append(text, sizeof(text), "DocumentName=%s ", value);
  eng.GetDocument().GetKeywords(value, sizeof(value));
  Append(text, sizeof(text), "Keywords=%s ", value);
  DebugLog("%s", text);
}

// The printer's duplex and orientation as they were before the job changed them.
struct PrinterDefaults {
  bool kept = false;
  LONG duplex = 0;
  LONG orientation = 0;
};

// Puts the kept duplex and orientation back. The document has been handed over by then, so a
// failure here changes nothing for the job.
void RestorePrinter(const CoReports& eng, int index, PrinterDefaults* defaults) {
  if (!defaults->kept) return;
  defaults->kept = false;
  try {
    PrinterAt(eng, index).PutDuplex(defaults->duplex);
  } catch (const CoReportsError&) {
  }
  try {
    PrinterAt(eng, index).PutOrientation(defaults->orientation);
  } catch (const CoReportsError&) {
  }
}

// Steps: tray, print mode, duplex and orientation, the settings log, PrintOut. 0 printed (or
// not to be printed again); ERR_PRINT when PrintOut reports a failure or any of these calls
// fails. *handedOver tells whether PrintOut was reached and answered.
int SetUpAndPrint(const CoReports& eng, BatPrnJob* job, int index, PrinterDefaults* defaults,
                  LONG* result, bool* handedOver) {
  try {
    if (job->TrayNo == 1 && strcmp(job->TrayName, TRAY_NONE) == 0) {
      DebugLog("トレイ情報を設定しません [%s] 規定トレイ番号値=%d", job->PrnName,
               (int)PrinterAt(eng, index).GetDefaultSource());
    } else if (job->TrayNo < TRAYNO_MIN || job->TrayNo > TRAYNO_MAX) {
      DebugLog("トレイ番号が範囲外です [%s] 指定トレイ番号値=%d", job->PrnName, job->TrayNo);
      return ERR_PRINT;
    } else {
      PrinterAt(eng, index).PutDefaultSource((SHORT)(job->TrayNo - 1));
      int now = PrinterAt(eng, index).GetDefaultSource();
      DebugLog("トレイ情報設定 [%s] 指定トレイ番号値=%d(-1)　変更後DefaultSource値=%d", job->PrnName,
               job->TrayNo, now);
    }

    char folder[1024];
    char path[1100];
    GetDebugLogFolder(folder);
    snprintf(path, sizeof(path), "%s%s", folder, SWITCH_PRINTMODE1);
    int wantMode = FileExists(path) ? 1 : 0;
    LONG modeBefore = eng.GetPrintMode();
    eng.PutPrintMode(wantMode);
    LONG modeAfter = eng.GetPrintMode();

    defaults->duplex = PrinterAt(eng, index).GetDuplex();
    defaults->orientation = PrinterAt(eng, index).GetOrientation();
    defaults->kept = true;
    if (job->Duplex >= 1 && job->Duplex <= 3) PrinterAt(eng, index).PutDuplex(job->Duplex);
    if (job->Orientation == 1 || job->Orientation == 2)
      PrinterAt(eng, index).PutOrientation(job->Orientation);
    LONG duplexAfter = PrinterAt(eng, index).GetDuplex();
    LONG orientationAfter = PrinterAt(eng, index).GetOrientation();
    DebugLog("プリンターモード変更 規定値:PrintMode=%d Duplex=%d Orientation=%d  "
             "指定:PrintMode=%d Duplex=%d Orientation=%d  "
             "変更後:PrintMode=%d Duplex=%d Orientation=%d",
             (int)modeBefore, (int)defaults->duplex, (int)defaults->orientation, wantMode,
             job->Duplex, job->Orientation, (int)modeAfter, (int)duplexAfter,
             (int)orientationAfter);

    DebugLog("%s PrintOut開始", job->Title);
    LogPrintSettings(eng, index);
    if (job->PrnSts == 0) {
      *result = eng.PrintOut(job->PrnName, job->PrnReqID, 2);
    } else {
      DebugLog("印刷実績があるので、PrintOut()を実行しない = %d", job->PrnSts);
      *result = 0;
    }
    *handedOver = true;
    if (*result != 0 && *result != -12 && *result != -103) return ERR_PRINT;
    return 0;
  } catch (const CoReportsError&) {
    return ERR_PRINT;
  }
}

// Prints one claimed job (a private copy) and fills in its outcome.
void PrintJob(const CoReports& eng, BatPrnJob* job) {
  int err = 0;
  DWORD startTick = GetTickCount();
  DebugLog("%s OpenDocument開始", job->Title);
  GetLocalTime(&job->PrintStart);

  DataCopy data;
  TakePrintData(job->PrnReqID, &data);
  int index = -1;
  PrinterDefaults defaults;
  if (data.text == NULL) {
    err = ERR_NODATA;
    GetLocalTime(&job->ErrTime);
  } else {
    err = OpenJobDocument(eng, job, &data, startTick);
  }
  if (err == 0) {
    try {
      index = FindPrinter(eng, job);
    } catch (const CoReportsError&) {
      // The engine could not read the printers. The print facility may know why (a print
      // server that does not answer): the job's line says so, or the job shows only as 95.
      std::string reason = plat::TakePrintError();
      if (!reason.empty()) DebugLog("%s 印刷対象プリンター検索失敗 理由=%s", job->Title, reason.c_str());
      err = ERR_PRINTER;
    }
    if (err == 0 && index < 0) {
      DebugLog("プリンターが見つかりません。内部エラーです");
      err = ERR_PRINTER;
    }
  }
  if (err == 0) {
    LONG result = 0;
    bool handedOver = false;
    err = SetUpAndPrint(eng, job, index, &defaults, &result, &handedOver);
    if (handedOver) {
      try {
        eng.CloseDocument();
      } catch (const CoReportsError&) {
      }
      int ms = MsSince(startTick);
      // The printer's own word on a refused job (a queue that takes no jobs says why, and a
      // print server that does not answer is named).
      std::string reason = plat::TakePrintError();
      if (result != 0 && !reason.empty())
        DebugLog("%s 結果=%d 理由=%s", job->Title, (int)result, reason.c_str());
      else
        DebugLog("%s 結果=%d", job->Title, (int)result);
      DebugLog("%dms", ms);
      GetLocalTime(&job->PrintEnd);
      job->OpenPrintMs = ms;
      job->PrintMs = ms - job->OpenMs;
      RestorePrinter(eng, index, &defaults);
    }
  }
  if (err != 0) {
    DebugLog("エラー発生の為、CloseDocument()を実施しました");
    try {
      eng.CloseDocument();
    } catch (const CoReportsError&) {
    }
    // A job that failed after the printer was changed must not leave its duplex and
    // orientation to the next job of the run.
    RestorePrinter(eng, index, &defaults);
  }
  job->ErrCode = err;
  job->PrintState = BATPRN_STATE_DONE;
}

// Without an engine nothing can be printed: the job fails with ERR_NOENGINE so that the result
// stage reports it, and its data leaves the store so that the download stage is not held up.
void FailJobNoEngine(BatPrnJob* job) {
  RSIDatas_Lock();
  int res = RSIDatas_Remove(job->PrnReqID);
  if (res == 0)
    DebugLog("内部保持RSIデータ解放 結果=%d %dByte %dデータ", res, (int)g_RSIDatasSize,
             g_RSIDatasCount);
  RSIDatas_Unlock();
  DebugLog("CoReportsが無い為、印刷できません [PrnReqID=%s]", job->PrnReqID);
  GetLocalTime(&job->ErrTime);
  job->ErrCode = ERR_NOENGINE;
  job->PrintState = BATPRN_STATE_DONE;
}

// One claimed job; `context` is the engine, null when there is none: every job then fails
// with ERR_NOENGINE.
void PrintWork(int, void* context, BatPrnJob* job, DWORD) {
  const CoReports* eng = static_cast<const CoReports*>(context);
  if (eng)
    PrintJob(*eng, job);
  else
    FailJobNoEngine(job);
}

// Ends when nothing is left anywhere in the run; the stop request is looked at between jobs
// only.
const StageLoop kPrintStage = {
    BATPRN_FIND_PRINT,
    &BatPrnJob::PrintState,
    {BATPRN_FIND_MAKE_OR_LOAD, BATPRN_FIND_LOAD_OR_PRINT},
    PrintWork,
    {nullptr, "DataPrintスレッド共有メモリ読み込み =%d", "DataPrintスレッド 共有メモリ書き込み =%d",
     "DataPrintスレッド 作成するデータもなく、ダウンロードするデータもなく、印刷するデータも無い為終了",
     "DataPrintスレッド 終了指示の為、終了", nullptr},
    0,
};

}  // namespace

int Make_ThreadDataPrint(int slot) {
  return StartWorkerThread(slot, &g_SubThreadTimeOut, &ThreadProc_DataPrint);
}

void ThreadProc_DataPrint(void* startWord) { ThreadProc_Worker<DataPrintMain>(startWord); }

int DataPrintMain(int slot) {
  ThreadSlot* ts = ThreadSlot_CheckIndex(slot) == 0 ? &g_ThreadSlots[slot] : NULL;
  DebugLog("DataPrintスレッド処理");
  DWORD startTick = GetTickCount();
  if (ts) GetLocalTime(&ts->StartTime);

  int ret = 0;
  {
    Apartment apartment;
    CoReports eng;
    HRESULT hr = eng.Create();
    DebugLog("CoReportsの初期化=%d", (int)hr);
    if (FAILED(hr)) {
      DebugLogEx(1, ERR_NOENGINE, 0, "データ印刷ワークスレッド　CoReportsロード失敗=%d", (int)hr);
      ret = ERR_NOENGINE;
      StageLoop_Run(slot, &kPrintStage, NULL);
    } else {
      StageLoop_Run(slot, &kPrintStage, &eng);
    }
    eng.Release();
    apartment.End();
  }

  if (ts) {
    GetLocalTime(&ts->EndTime);
    ts->ElapsedTime = MsSince(startTick);
  }
  return ret;
}
