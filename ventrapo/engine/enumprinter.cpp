// The printer inventory: survey, the re-registration question, the collection of the printers
// both the spooler and the report engine know, with their trays, and the registration.
#include "enumprinter.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "batprnlist.h"
#include "debuglog.h"
#include "dispthread.h"
#include "errorcodes.h"
#include "exstr.h"
#include "jobfront.h"
#include "memtrack.h"
#include "ole.h"
#include "printjob.h"
#include "replyint.h"
#include "reqform.h"
#include "sjistext.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "svrrequestscope.h"
#include "threadstart.h"
#include "utf8sjis.h"
#include "wideesc.h"
#include "winspool.h"

std::atomic<int> g_SubThreadTimeOut_EnumPrinter{SUBTHREAD_TIMEOUT_POLLS};

namespace {

const int RES_DECLINED = 10;
const int RES_NOTTAKEN_CHANGE = 70;
const int RES_NOTTAKEN_REDRAW = 71;
const int RES_STOP = 99;  // stop request, or no report engine

const char* const TRAY_NONE = "トレイ情報無し";
const int CLINAME_SIZE = 256;  // 255 bytes and the terminator

// What a request's sub-thread works on: the body, and the survey's computer name.
struct PrinterWork {
  std::string body;
  char cliName[CLINAME_SIZE];
};

// The thread's apartment, closed on every way out (a forced end unwinds through here too).
struct Apartment {
  HRESULT hr;
  Apartment() : hr(CoInitialize(NULL)) {}
  ~Apartment() { End(); }
  void End() {
    if (SUCCEEDED(hr)) {
      CoUninitialize();
      DebugLogEx(1, 19, 0, "::CoUninitialize()実行");
    }
    hr = E_FAIL;
  }
};

struct TrayList {
  DataList list = NULL;
  TrayList() { DataList_Init(&list); }
  ~TrayList() { DataList_Free(&list); }
};

struct Block {
  void* p;
  explicit Block(size_t size) : p(size ? MemAlloc(size, "EnumPrinterTrays") : NULL) {}
  ~Block() {
    if (p) MemFree(p, "EnumPrinterTrays");
  }
};

int StopRequested(int slot) {
  int stop = 0;
  ThreadSlot_GetStopRequest(slot, &stop);
  return stop;
}

// Cuts a UTF-8 text to at most `max` bytes without halving a character.
void Utf8CutBounded(std::string* text, size_t max) {
  if (text->size() <= max) return;
  size_t cut = max;
  while (cut > 0 && ((unsigned char)(*text)[cut] & 0xC0) == 0x80) cut--;
  text->resize(cut);
}

// The name this PC registers under, in UTF-8 (at most 255 bytes): the DNS host name, else the
// NetBIOS name.
void GetCliName(char* out, size_t size) {
  std::string utf8;
  WCHAR wide[1001];
  DWORD len = 1001;
  BOOL ok = GetComputerNameExW(ComputerNamePhysicalDnsHostname, wide, &len);
  DebugLog("GetComputerNameExW = %d len=%d", ok, (int)len);
  if (ok) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
    if (n > 1) {
      utf8.assign((size_t)n, '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, NULL, NULL);
      utf8.resize((size_t)n - 1);
    }
    Utf8CutBounded(&utf8, size - 1);
    DebugLog("UTF-8 ComputName=%s", utf8.c_str());
  } else {
    // The NetBIOS name is in the ANSI code page: the service reads this name as UTF-8 too.
    char ansi[256] = "";
    DWORD alen = sizeof(ansi) - 1;
    if (GetComputerNameA(ansi, &alen)) {
      int need = 0;
      SJIStoUTF8(ansi, NULL, &need);
      if (need > 0) {
        utf8.assign((size_t)need, '\0');
        int got = 0;
        SJIStoUTF8(ansi, &utf8[0], &got);
        utf8.resize((size_t)got);
      }
    }
    Utf8CutBounded(&utf8, size - 1);
  }
  memcpy(out, utf8.c_str(), utf8.size() + 1);
}

// Runs one request in a sub-thread. The runner's result; *work the request's result, and for
// the survey the registered printer count and the registering PC's name.
int RunPrinterRequest(int slot, const std::string& body, int* work, int* count, char* cliName) {
  auto* data = new SubThreadData<PrinterWork>;
  data->value.body = body;
  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  ctl.Proc = SubThread_PrinterRequest;
  ctl.TimeOut = g_SubThreadTimeOut_EnumPrinter;
  SjisCopyBounded(ctl.Name, sizeof(ctl.Name), "EnumPrinter");
  ctl.OwnerSlot = slot;
  ctl.OutValue = 0;
  ctl.OutPtr = cliName ? data->value.cliName : NULL;
  int res = SubThreadData_RunRecord(slot, &ctl, data);
  *work = ctl.Result;
  if (res == 0) {
    if (count) *count = ctl.OutValue;
    if (cliName) SjisCopyBounded(cliName, CLINAME_SIZE, data->value.cliName);
  }
  SubThreadData_Done(data, res);
  return res;
}

// The engine's index of the printer `name` (the last one of that name without regard to case),
// -1 when it has none; *engineCount its printer count. Throws when the engine fails.
int FindEnginePrinter(const CoReports& eng, const char* name, int* engineCount) {
  LONG count = eng.GetPrinters().GetCount();
  *engineCount = count;
  int found = -1;
  char engineName[256];
  for (int i = 0; i < count; i++) {
    eng.GetPrinters().GetItem(i).GetPrinterName(engineName, sizeof(engineName));
    if (SjisCompareNoCase(engineName, name) == 0) found = i;
  }
  return found;
}

// A line of the debug log that also goes to the debugger's output (standard error): what the
// inventory left out, or why it failed. Escaped wide text in it (a name the code page cannot
// hold) shows there as the characters it stands for.
void Notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Notice(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  DebugLog("%s", line);
  std::vector<WCHAR> wide(strlen(line) + 2, 0);
  char* work = NULL;
  size_t workBytes = 0;
  if (AnsiEscToWide(line, wide.data(), &work, &workBytes) == 0) {
    size_t n = 0;
    while (wide[n] != 0) n++;
    wide[n] = u'\n';
    OutputDebugStringW(wide.data());
  }
  MemFree(work, "AnsiEscToWide");
}

// Why the print facility failed the last call, for the log ("" when it did not say).
std::string PrintFailure() {
  std::string reason = plat::TakePrintError();
  return reason.empty() ? "" : " 理由=" + reason;
}

// The print server did not answer for the printer list, or for the trays of the printer `name`:
// said with the server's state, and the result that ends the collection.
int ListNoServer() {
  Notice("プリンター一覧を取得できません（印刷サーバーが応答しません）%s", PrintFailure().c_str());
  return ENUMTRAYS_LIST_NOSERVER;
}
int TraysNoServer(const char* name) {
  Notice("%s トレイ情報を取得できません（印刷サーバーが応答しません）%s", name, PrintFailure().c_str());
  return ENUMTRAYS_TRAYS_NOSERVER;
}

// The ANSI form of a name that the spooler or a driver gives in UTF-16: 1 when the code page
// holds every character of it, 0 when not (*ansi then has those characters as escaped wide
// text, for the log), -1 without memory.
int AnsiOfName(const WCHAR* wide, std::string* ansi) {
  size_t len = 0;
  while (wide[len] != 0) len++;
  ansi->assign(len * 6 + 1, '\0');  // an escaped unit takes at most 6 bytes
  WCHAR* work = NULL;
  size_t workLen = 0;
  int res = WideToAnsiEsc(wide, &(*ansi)[0], &work, &workLen);
  MemFree(work, "WideToAnsiEsc");
  if (res != 0) return -1;
  ansi->resize(strlen(ansi->c_str()));
  return AnsiEscIsPlain(ansi->c_str()) ? 1 : 0;
}

// A printer of the spooler: its name as the spooler gives it and in the ANSI code page.
struct SpoolerPrinter {
  std::u16string wide;
  std::string ansi;
};

// The spooler's printers of kind `flags`, read by their own (UTF-16) names. A printer whose name
// the ANSI code page cannot hold is left out and named in the log: in its "?" form it would be
// registered under a name that is not its own, which finds no printer when a job names it, and
// two such printers would register under one name. 0, 1 none, 2 no memory, 3 the list was not
// read, ENUMTRAYS_LIST_NOSERVER the print server did not answer.
int ReadSpooler(DWORD flags, std::vector<SpoolerPrinter>* printers) {
  DWORD needed = 0, returned = 0;
  if (!EnumPrintersW(flags, NULL, 5, NULL, 0, &needed, &returned) && needed == 0)
    return GetLastError() == RPC_S_SERVER_UNAVAILABLE ? ListNoServer() : 3;
  if (needed == 0) return 1;
  Block block(needed);
  if (block.p == NULL) return 2;
  if (!EnumPrintersW(flags, NULL, 5, (LPBYTE)block.p, needed, &needed, &returned))
    return GetLastError() == RPC_S_SERVER_UNAVAILABLE ? ListNoServer() : 3;
  DebugLog("プリンター台数=%d", (int)returned);
  const PRINTER_INFO_5W* info = (const PRINTER_INFO_5W*)block.p;
  for (DWORD i = 0; i < returned; i++) {
    SpoolerPrinter p;
    p.wide = info[i].pPrinterName;
    int exact = AnsiOfName(info[i].pPrinterName, &p.ansi);
    if (exact < 0) return 2;
    if (exact == 0) {
      Notice("%s プリンター名にShift-JISで表せない文字があるため除外", p.ansi.c_str());
      continue;
    }
    printers->push_back(std::move(p));
  }
  return 0;
}

// A printer whose name the job record cannot hold whole is not offered to the service: every
// job sent for it would fail, or go to the printer its cut name happens to match.
bool NameFitsJobs(const char* name) {
  size_t len = strlen(name);
  if (len < sizeof(BatPrnJob::PrnName)) return true;
  DebugLog("%s プリンター名が長すぎるため除外 %dByte", name, (int)len);
  return false;
}

// A driver's answer; *noServer is set when the print server did not answer (read at once: the
// log's own calls may change the last error).
int Caps(DevCapsProc caps, const WCHAR* device, WORD capability, LPWSTR output, bool* noServer) {
  int n = caps(device, u"", capability, output, NULL);
  if (n < 0 && GetLastError() == RPC_S_SERVER_UNAVAILABLE) *noServer = true;
  return n;
}

// The printer's bin count, 0 or less read as 0; -1 when the print server did not answer.
int BinCount(const SpoolerPrinter& printer) {
  const char* name = printer.ansi.c_str();
  bool noServer = false;
  int bins = Caps(DeviceCapabilitiesW, printer.wide.c_str(), DC_BINS, NULL, &noServer);
  DebugLog("%s トレイ数=%d", name, bins);
  if (noServer) return -1;
  if (bins <= 0) {
    bins = 0;
    DebugLog("%s トレイ数=%dに補正", name, bins);
  }
  return bins;
}

// The engine could not read its printers because the print server did not answer.
bool EngineLostServer(const CoReportsError& e) { return e.hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE); }

}  // namespace

int EnumPrinterBins(const char* name, const WCHAR* device, int binCount, DataList* list, DevCapsProc caps) {
  // A driver may report fewer names or numbers than bins, or fail: only what every call
  // returned is used. A print server that stops answering on the way fails the lookup.
  bool noServer = false;
  int nameRoom = Caps(caps, device, DC_BINNAMES, NULL, &noServer);
  int numberRoom = Caps(caps, device, DC_BINS, NULL, &noServer);
  if (noServer || nameRoom <= 0 || numberRoom <= 0) {
    DebugLog("%s トレイ情報が読めないため除外 names=%d bins=%d", name, nameRoom, numberRoom);
    return noServer ? 3 : 1;
  }
  Block names((size_t)nameRoom * CCHBINNAME * sizeof(WCHAR));
  Block numbers((size_t)numberRoom * sizeof(WORD));
  if (names.p == NULL || numbers.p == NULL) return 2;
  memset(names.p, 0, (size_t)nameRoom * CCHBINNAME * sizeof(WCHAR));
  memset(numbers.p, 0, (size_t)numberRoom * sizeof(WORD));
  int gotNames = Caps(caps, device, DC_BINNAMES, (LPWSTR)names.p, &noServer);
  int gotNumbers = Caps(caps, device, DC_BINS, (LPWSTR)numbers.p, &noServer);
  if (noServer || gotNames <= 0 || gotNumbers <= 0) {
    DebugLog("%s トレイ情報が読めないため除外 names=%d bins=%d", name, gotNames, gotNumbers);
    return noServer ? 3 : 1;
  }
  int n = binCount;
  for (int bound : {nameRoom, numberRoom, gotNames, gotNumbers})
    if (bound < n) n = bound;
  if (n < binCount) DebugLog("%s トレイ数=%d 読めた%d件のみ登録", name, binCount, n);
  for (int k = 0; k < n; k++) {
    // The name in its field up to its first zero, in the ANSI code page; a name the code page
    // cannot hold is left out (its "?" form would be registered as another tray's name). The
    // tray keeps its place among the printer's bins.
    WCHAR field[CCHBINNAME + 1];
    memcpy(field, (WCHAR*)names.p + (size_t)k * CCHBINNAME, CCHBINNAME * sizeof(WCHAR));
    field[CCHBINNAME] = 0;
    std::string ansi;
    int exact = AnsiOfName(field, &ansi);
    if (exact < 0) return 2;
    if (exact == 0) {
      Notice("%s %s トレイ名にShift-JISで表せない文字があるため除外", name, ansi.c_str());
      continue;
    }
    char trayName[CCHBINNAME + 1];
    SjisCopyBounded(trayName, sizeof(trayName), ansi.c_str());
    WORD number = ((WORD*)numbers.p)[k];
    DataList_Add(list, 0, NULL, 0, name, trayName, NULL, NULL, number, k + 1, 0, 0);
  }
  return 0;
}

int EnumPrinterTrays(const CoReports& eng, DataList* list, int* engineCount, DWORD flags) {
  std::vector<SpoolerPrinter> printers;
  int res = ReadSpooler(flags, &printers);
  if (res != 0) return res;
  for (const SpoolerPrinter& printer : printers) {
    const char* name = printer.ansi.c_str();
    if (!NameFitsJobs(name)) continue;
    int bins = BinCount(printer);
    if (bins < 0) return TraysNoServer(name);
    int found = -1;
    try {
      found = FindEnginePrinter(eng, name, engineCount);
    } catch (const CoReportsError& e) {
      if (EngineLostServer(e)) return ListNoServer();
      DebugLog("%s CoReportsプリンター取得失敗=%d", name, (int)e.hr);
      continue;
    }
    if (found < 0) continue;
    if (bins == 0) {
      DataList_Add(list, 0, NULL, 0, name, TRAY_NONE, NULL, NULL, 0, 1, 0, 0);
      continue;
    }
    res = EnumPrinterBins(name, printer.wide.c_str(), bins, list, DeviceCapabilitiesW);
    if (res == 2) return 2;
    if (res == 3) return TraysNoServer(name);
  }
  return 0;
}

int EnumPrinterTraysByEngine(const CoReports& eng, DataList* list, int* engineCount) {
  std::vector<SpoolerPrinter> printers;
  int res = ReadSpooler(PRINTER_ENUM_LOCAL, &printers);
  if (res != 0) return res;
  for (const SpoolerPrinter& printer : printers) {
    const char* name = printer.ansi.c_str();
    if (!NameFitsJobs(name)) continue;
    int bins = BinCount(printer);
    if (bins < 0) return TraysNoServer(name);
    try {
      int found = FindEnginePrinter(eng, name, engineCount);
      if (found < 0) continue;
      if (bins == 0) {
        DataList_Add(list, 0, NULL, 0, name, TRAY_NONE, NULL, NULL, 0, 0, 0, 0);
        continue;
      }
      char prev[256] = "*+*+*+*+*+*";
      for (int k = 0; k < bins; k++) {
        eng.GetPrinters().GetItem(found).PutDefaultSource((SHORT)k);
        char source[256];
        eng.GetPrinters().GetItem(found).GetSourceName(source, sizeof(source));
        if (!(k == bins - 1 && strcmp(source, prev) == 0))
          DataList_Add(list, 0, NULL, 0, name, source, NULL, NULL, k, 0, 0, 0);
        SjisCopyBounded(prev, sizeof(prev), source);
      }
    } catch (const CoReportsError& e) {
      if (EngineLostServer(e)) return ListNoServer();
      DebugLog("%s CoReportsプリンター取得失敗=%d", name, (int)e.hr);
    }
  }
  return 0;
}

int PostPrinterRequest(SubThreadCtl* ctl) {
  PrinterWork* work = SubThreadData_Of<PrinterWork>(ctl);
  const int slot = ctl->OwnerSlot;
  DebugLog("プリンター調査Or登録開始");
  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  SvrRequestScope scope{&rq};

  int result = 0;
  int sent = SvrRequest_Post(&rq, slot, work->body.c_str(), SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, NULL);
  if (sent != 0 || !SvrRequest_HasReply(&rq) || rq.InetResult != 0) {
    result = -2;
  } else {
    int decoded = SvrRequest_DecodeJson(&rq, 0);
    if (decoded == SVRREQ_JSON_NOMEM) {
      result = 23;
    } else if (decoded != 0) {
      result = 21;
    } else {
      const char* code = SvrRequest_Value(&rq, "StatusCode");
      if (code != NULL) DebugLog("プリンター情報調査OR登録 StatusCode=%s", code);
      int status = SvrRequest_IntValue(&rq, "StatusCode", -1);
      if (status != 0) {
        result = status;
      } else {
        const char* count = SvrRequest_Value(&rq, "PrinterCount");
        if (count != NULL) {
          DebugLog("登録プリンター台数 PrinterCount=%s", count);
          int32_t n = 0;
          if (ReplyInt_Leading(count, &n)) ctl->OutValue = n;
        }
        const char* cli = SvrRequest_Value(&rq, "CliName");
        if (cli != NULL) {
          DebugLog("登録コンピュータ名　CliName=%s", cli);
          char* out = (char*)ctl->OutPtr.load();
          if (out) SjisCopyBounded(out, CLINAME_SIZE, cli);
        }
      }
    }
  }
  int elapsed = SvrRequest_Close(&rq);
  DebugLog("プリンター調査Or登録終了 %dms", elapsed);
  return result;
}

void SubThread_PrinterRequest(SubThreadCtl* ctl) { SubThread_BodyShared<PrinterWork, PostPrinterRequest>(ctl); }

namespace {

// The question on screen mode 2: 0 yes, 10 no, 99 stop, 70 the screen was not shown.
int AskReRegister(int slot, const char* cliName) {
  // Clicks are reset before the question shows its buttons: a quick answer is never lost. A
  // stop clicked during the survey (button 1 of the collection screen) that this thread had not
  // read yet outlives the reset and ends the run here: nothing is collected or registered.
  int result = 0;
  if (DispReq_ClickReset() != 0) result = RES_NOTTAKEN_REDRAW;
  if (DispReq_Clicked(1)) return RES_STOP;
  // So does a stop clicked since, which the question carries: it has no button 1 of its own.
  if (DispReq_ChangeGamen(2, DISPCLICK_KEEP_STOP) != 0) return RES_NOTTAKEN_CHANGE;
  if (DispReq_Clicked(1)) return RES_STOP;
  DispReq_SetMessage(cliName);
  if (DispReq_Redraw(1) != 0) result = RES_NOTTAKEN_REDRAW;
  ChangeTrack track;
  memset(&track, 0, sizeof(track));
  for (;;) {
    CheckValueChange(&track, 2, g_Button2Click != 0);
    CheckValueChange(&track, 3, g_Button3Click != 0);
    if (DispReq_Clicked(2)) {
      result = 0;
      break;
    }
    if (DispReq_Clicked(3)) {
      result = RES_DECLINED;
      break;
    }
    if (StopRequested(slot)) {
      DebugLogEx(1, 6, 0, "プリンター情報取得ワークスレッド　終了指示受諾-1");
      result = RES_STOP;
      break;
    }
    // Nobody can answer a question whose panel was closed, nor one that the next job command
    // took over: it counts as "no", and nothing is registered.
    if (!DispReq_DisplayThreadThere() || JobFront_Claimed()) {
      result = RES_DECLINED;
      break;
    }
    Sleep(20);
  }
  DebugLogEx(1, 3, 0, "プリンター情報取得ワークスレッドの実行待ち処理待ちループ中 OSに処理を返す-1 But2Cnt=%d But3Cnt=%d",
             track.repeat[2], track.repeat[3]);
  return result;
}

// Collects and registers; the run's result so far comes in and the outcome goes out.
int CollectAndRegister(int slot, const CoReports& eng, const char* cliName, int result, int* engineCount) {
  ThreadSlot* ts = &g_ThreadSlots[slot];
  TrayList trays;
  // A print server that did not answer leaves the collection incomplete (a printer without its
  // trays, or without the rest of the list): nothing is sent, so that the service keeps what was
  // registered before rather than a list that is not this PC's.
  int listed = EnumPrinterTrays(eng, &trays.list, engineCount, PRINTER_ENUM_LOCAL);
  if (listed != ENUMTRAYS_LIST_NOSERVER && listed != ENUMTRAYS_TRAYS_NOSERVER)
    listed = EnumPrinterTrays(eng, &trays.list, engineCount, PRINTER_ENUM_CONNECTIONS);
  DispReq_SetProgress(0, *engineCount);
  DispReq_Redraw(0);
  if (listed == ENUMTRAYS_LIST_NOSERVER) return ERR_PRINTERS_NO_SERVER;
  if (listed == ENUMTRAYS_TRAYS_NOSERVER) return ERR_TRAYS_NO_SERVER;
  if (trays.list == NULL) return result;

  std::vector<std::string> texts;
  std::vector<PrinterRegEntry> entries;
  for (DataListNode* rec = trays.list; rec; rec = rec->next) {
    const char* tray = rec->str2 && rec->str2[0] ? rec->str2 : "---";
    DebugLog("[%s][%s]", rec->str1, tray);
    for (const char* text : {(const char*)rec->str1, tray}) {
      int need = 0;
      SJIStoUTF8(text, NULL, &need);
      std::string utf8((size_t)(need > 0 ? need : 1), '\0');
      int got = 0;
      SJIStoUTF8(text, &utf8[0], &got);
      utf8.resize((size_t)got);
      texts.push_back(utf8);
    }
    entries.push_back(PrinterRegEntry{NULL, NULL, rec->int1 + 1, rec->int2});
    Sleep(1);
  }
  for (size_t i = 0; i < entries.size(); i++) {
    entries[i].PrnName = texts[2 * i].c_str();
    entries[i].TrayName = texts[2 * i + 1].c_str();
  }
  ExStr body;
  int formed = ReqBody_PrinterRegist(&body, ts->UserID, ts->SocietyNCD, ts->KaishaNCD, ts->SoshikiKbn, cliName,
                                     entries.data(), (int)entries.size());
  if (formed != 0) return formed;
  DebugLog("プリンタ情報送信データ %s", body.text);

  int work = 0;
  int res = RunPrinterRequest(slot, body.text, &work, NULL, NULL);
  DispReq_SetProgress(1, *engineCount);
  DispReq_Redraw(0);
  if (res != 0) {
    result = res;
  } else if (work != 0) {
    result = work;
  }
  if (StopRequested(slot)) DebugLog("EnumPrinterスレッド 終了指示の為、終了");
  return result;
}

}  // namespace

int EnumPrinterMain(int slot) {
  DebugLogEx(1, 2, 0, "プリンター情報収集スレッド起動開始");
  DebugLog("EnumPrinterスレッド処理");
  if (ThreadSlot_CheckIndex(slot) != 0) return RES_STOP;
  static const int kJobSlots[1] = {1};
  int result = JobFront_Begin(slot, kJobSlots, 1);
  if (result != 0) return result;
  // The control's release as the job begins: nothing is sent (its requests run in this thread,
  // where no starter turns the release away).
  if (StopRequested(slot)) return RES_STOP;
  ThreadSlot* ts = &g_ThreadSlots[slot];
  int engineCount = 0;
  {
    Apartment apartment;
    DebugLogEx(1, 18, 0, "::CoInitialize(NULL)実行");
    char cliName[CLINAME_SIZE];
    GetCliName(cliName, sizeof(cliName));

    // A page value that the form refuses ends the run before anything is sent.
    ExStr survey;
    int formed = ReqBody_PrinterSurvey(&survey, ts->UserID, ts->SocietyNCD, ts->KaishaNCD, ts->SoshikiKbn);
    if (formed != 0) {
      DebugLog("プリンター調査 送信データを作成できません res=%d", formed);
      result = formed;
    } else {
      int work = 0, registered = 0;
      char registeredBy[CLINAME_SIZE] = "";
      int res = RunPrinterRequest(slot, survey.text, &work, &registered, registeredBy);
      if (res == 0 && work == 0 && registered > 0) {
        result = AskReRegister(slot, registeredBy);
        if (result != 0) {
          JobFront_EndRun();
          return result;
        }
        if (DispReq_ChangeGamen(1, DISPCLICK_KEEP_NONE) != 0) result = RES_NOTTAKEN_CHANGE;
      }

      CoReports eng;
      HRESULT hr = eng.Create();
      DebugLog("CoReportsの初期化=%d", (int)hr);
      if (FAILED(hr)) {
        // Shown as the outcome, so that the user can close the panel.
        DebugLogEx(1, 99, 0, "プリンター情報取得ワークスレッド　CoReportsロード失敗=%d", (int)hr);
        result = RES_STOP;
      } else {
        result = CollectAndRegister(slot, eng, cliName, result, &engineCount);
      }
      eng.Release();
    }

    // The outcome is the run's last screen (the re-registration question was not: nothing was
    // registered then): from here on it only shows it.
    JobFront_OnLastScreen();
    DispReq_SetProgress(engineCount, engineCount);
    char outcome[DISP_MESSAGE_SIZE];
    if (result == 0) {
      SjisCopyBounded(outcome, sizeof(outcome), "収集が正常に終了しました");
    } else {
      snprintf(outcome, sizeof(outcome), "エラーが発生しました コード=%d", result);
    }
    DispReq_SetMessage(outcome);
    DispReq_SetStep(1);
    if (DispReq_Redraw(1) != 0) result = RES_NOTTAKEN_REDRAW;
    apartment.End();
  }

  ChangeTrack track;
  memset(&track, 0, sizeof(track));
  for (;;) {
    CheckValueChange(&track, 1, g_Button1Click != 0);
    // The next job command that has claimed the run ends it as the release does, the end flag
    // left for the new job.
    if (StopRequested(slot) || JobFront_Claimed()) {
      DebugLogEx(1, 6, 0, "プリンター情報取得ワークスレッド　終了指示受諾-2");
      result = RES_STOP;
      break;
    }
    // Nobody can click on a panel that was closed; the page has been told (ExecDone).
    if (!DispReq_DisplayThreadThere()) break;
    if (DispReq_Clicked(1)) {
      JobFront_EndRun();
      break;
    }
    Sleep(20);
  }
  DebugLogEx(1, 3, 0, "プリンター情報取得ワークスレッドの実行待ち処理待ちループ中 OSに処理を返す-2 But1Cnt=%d",
             track.repeat[1]);
  return result;
}

void ThreadProc_EnumPrinter(void* startWord) {
  ThreadProc_Worker<EnumPrinterMain>(startWord);
  JobFront_Ended();
}

int Make_ThreadEnumPrinter(int slot) {
  return StartWorkerThread(slot, &g_SubThreadTimeOut_EnumPrinter, ThreadProc_EnumPrinter);
}
