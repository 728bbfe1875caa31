// The load-test driver. It talks to the test server with its own connection settings and the
// HTTP client's default time-out and retries, and reports through the debug log only.
#include "loadtest.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "batprnlist.h"
#include "coreports.h"
#include "datadownload.h"
#include "datalist.h"
#include "datalistfind.h"
#include "datamake.h"
#include "dataprint.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "exstr.h"
#include "inetsvr.h"
#include "jsondecode.h"
#include "listrequest.h"
#include "ole.h"
#include "paramfile.h"
#include "platform.h"
#include "reqform.h"
#include "rsidatas.h"
#include "sharedmem.h"
#include "sjischar.h"
#include "sjistext.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "threadstart.h"
#include "time64text.h"
#include "utf8sjis.h"

LoadTestSettings g_LoadTestSettings;

namespace {

const int kPollMs = 20;
const int kMonitorMs = 100;
// The creation reply is read from its first 1023 bytes only.
const size_t kMakeReplyMax = 1024;

std::mutex g_FolderLock;
std::string g_Folder;

void ResetSettings() {
  memset(&g_LoadTestSettings, 0, sizeof(g_LoadTestSettings));
  g_LoadTestSettings.ServerPort = 80;
  g_InetLogOn = 0;
}

// Empty when there is no test folder.
std::string ScriptPath() {
  std::string folder = LoadTest_Folder();
  return folder.empty() ? folder : folder + "/bt_cmd.txt";
}

// An address is taken whole or not at all: a cut one would send the test's requests elsewhere.
void CopyAddress(char* field, size_t size, const char* value, const char* what) {
  if (!CopyWhole(field, size, value)) DebugLog("%sが長すぎるため無視 %dByte %s", what, (int)strlen(value), value);
}

void ApplyServer(const DataListNode* rec) {
  LoadTestSettings& t = g_LoadTestSettings;
  CopyAddress(t.ServerAddr, sizeof(t.ServerAddr), rec->str2, "サーバー");
  t.HttpOrHttps = rec->int1;
  t.ServerPort = rec->int2;
  DebugLog("サーバー設定 addr=%s port=%d HttpOrHttps=%d", t.ServerAddr, t.ServerPort, t.HttpOrHttps);
}

void ApplyProxy(const DataListNode* rec) {
  LoadTestSettings& t = g_LoadTestSettings;
  CopyAddress(t.ProxyAddr, sizeof(t.ProxyAddr), rec->str2, "プロキシ");
  SjisCopyBounded(t.ProxyUser, sizeof(t.ProxyUser), rec->str3);
  SjisCopyBounded(t.ProxyPassword, sizeof(t.ProxyPassword), rec->str4);
  t.ProxyMode = rec->int1;
  t.ProxyPort = rec->int2;
  g_InetLogOn = rec->int3;
  // The password stays out of the log.
  DebugLog("プロキシ設定 addr=%s port=%d mode=%d user=%s InetLogOn=%d", t.ProxyAddr, t.ProxyPort, t.ProxyMode,
           t.ProxyUser, rec->int3);
}

// Reads the script; an unreadable or missing script gives no records.
void ReadScript(DataList* list) {
  DataList_Init(list);
  std::string script = ScriptPath();
  if (script.empty()) return;
  int r = ReadParamFile(script.c_str(), list);
  if (r != 0) DebugLog("テストコマンドファイル読込 res=%d", r);
}

void WaitWhileWaiting() {
  while (g_TestRunState == 0) Sleep(kPollMs);
}

// Posts `body` to `path` on the test server with the retrying exchange.
int TestPost(InetSvrParam* EIP, const char* path, const char* body) {
  const LoadTestSettings& t = g_LoadTestSettings;
  InitInetSvrParam(EIP);
  size_t len = strlen(body);
  if (GetInetSvr_PageData_AllocPost(EIP, (int)len + 1) != 0 || EIP->PostData == nullptr) return -15;
  memcpy(EIP->PostData, body, len + 1);
  SjisCopyBounded(EIP->ServerAddr, sizeof(EIP->ServerAddr), t.ServerAddr);
  SjisCopyBounded(EIP->Param, sizeof(EIP->Param), path);
  EIP->PostFlag = 1;
  EIP->HttpOrHttps = t.HttpOrHttps;
  EIP->Port = (uint32_t)t.ServerPort;
  EIP->ProxyMode = t.ProxyMode;
  SjisCopyBounded(EIP->ProxyAddr, sizeof(EIP->ProxyAddr), t.ProxyAddr);
  EIP->ProxyPort = t.ProxyPort;
  SjisCopyBounded(EIP->ProxyUser, sizeof(EIP->ProxyUser), t.ProxyUser);
  SjisCopyBounded(EIP->ProxyPassword, sizeof(EIP->ProxyPassword), t.ProxyPassword);
  return GetInetSvr_PageData_Retry(EIP);
}

// The text after the last slash or backslash of a Shift-JIS path (a backslash that is the trail
// byte of a double-byte character does not count).
const char* LastComponent(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; p++) {
    if (IsSjisLeadByte((unsigned char)*p) && p[1] != 0) {
      p++;
      continue;
    }
    if (*p == '/' || *p == '\\') last = p + 1;
  }
  return last;
}

// The test print data creation: 0, or ERR_PATH_TOO_LONG when the reply names a data path too
// long for the slot (the made path is then empty, and there is nothing to download).
int MakeTestData(int slot) {
  ThreadSlot* s = &g_ThreadSlots[slot];
  DWORD start = GetTickCount();
  DebugLog("%s 印刷データ作成開始", s->TestTitle);
  ExStr body;
  if (ReqBody_RsiMake(&body, s->TestPrnReqID, s->TestUserID) != 0) {
    DebugLog("%s 印刷データ作成 リクエストを作成できません", s->TestTitle);
    return 0;
  }
  int result = 0;
  InetSvrParam EIP;
  TestPost(&EIP, SVRREQ_PATH_MAKE, body.text);
  if (EIP.RecvData != nullptr && EIP.RecvLen > 0) {
    std::string utf8(EIP.RecvData, (size_t)EIP.RecvLen);
    char sjis[kMakeReplyMax];
    UTF8toSJIS(utf8.c_str(), sjis, sizeof(sjis));
    sjis[sizeof(sjis) - 1] = 0;
    DataList json;
    DataList_Init(&json);
    int objects = 0;
    if (JSonDecode(sjis, &json, &objects) == 0) {
      // The path is sent in the download: cut, it would fetch another document or none. (A
      // value that the 1023 bytes cut off is not decoded at all.)
      DataListNode* path = DataList_Find(json, "filePath");
      if (path != nullptr && !CopyWhole(s->TestMakePath, sizeof(s->TestMakePath), path->str2)) {
        DebugLog("%s 印刷データ作成 ファイルパスが長すぎるため実行しません %dByte filePath=%s", s->TestTitle,
                 (int)strlen(path->str2), path->str2);
        result = ERR_PATH_TOO_LONG;
      }
      DataListNode* status = DataList_Find(json, "status");
      if (status != nullptr) DebugLog("印刷データ作成 Status=%s", status->str2);
    }
    DataList_Free(&json);
  }
  Close_GetInetSvr_PageData(&EIP);
  DebugLog("%s 印刷データ作成終了 %dms MN=%s", s->TestTitle, (int)(GetTickCount() - start), s->TestMakePath);
  return result;
}

// Writes the whole buffer; the file is made (or replaced) without following a link in its place.
bool WriteNewFile(const std::string& path, const char* data, size_t n) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, plat::OwnerOnlySecurity(), CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, data, (DWORD)n, &written, NULL) && written == (DWORD)n;
  if (!CloseHandle(h)) ok = false;
  return ok;
}

// Times as "\"y/m/d h:m:s.ms\"," and numbers as "%d," for the reports.
void AddTime(std::string* line, const SYSTEMTIME& t) {
  char text[64];
  FormatSystemTimeMs(&t, text);
  *line += text;
  *line += ',';
}
void AddInt(std::string* line, int n) { *line += std::to_string(n) + ","; }
void AddText(std::string* line, const char* text) { *line += std::string(text) + ","; }

// Processor times of /proc/stat's "cpu" line (jiffies): all, idle, privileged.
struct CpuTimes {
  unsigned long long total = 0, idle = 0, system = 0;
};

bool ReadCpuTimes(CpuTimes* out) {
  FILE* f = fopen("/proc/stat", "re");
  if (f == nullptr) return false;
  unsigned long long v[8] = {};
  int n = fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                 &v[7]);
  fclose(f);
  if (n < 4) return false;
  out->total = 0;
  for (unsigned long long x : v) out->total += x;
  out->idle = v[3] + v[4];            // idle and waiting for I/O
  out->system = v[2] + v[5] + v[6];  // kernel, interrupts and soft interrupts
  return true;
}

// The committed memory of the system ("Committed_AS" of /proc/meminfo), in bytes.
bool ReadCommittedBytes(unsigned long long* out) {
  FILE* f = fopen("/proc/meminfo", "re");
  if (f == nullptr) return false;
  char line[256];
  bool found = false;
  while (fgets(line, sizeof(line), f) != nullptr) {
    unsigned long long kb = 0;
    if (sscanf(line, "Committed_AS: %llu kB", &kb) == 1) {
      *out = kb * 1024;
      found = true;
      break;
    }
  }
  fclose(f);
  return found;
}

}  // namespace

void LoadTest_SetFolder(const char* folder) {
  std::lock_guard<std::mutex> hold(g_FolderLock);
  g_Folder = folder ? folder : "";
}

// Where the Windows build kept its fixed test folder on the system drive, this one keeps it
// under the layer's root folder.
std::string LoadTest_Folder(void) {
  std::lock_guard<std::mutex> hold(g_FolderLock);
  if (!g_Folder.empty()) return g_Folder;
  // The root folder is the file system's name; the driver's paths are code-page text. A root
  // that the code page cannot hold leaves the driver without a folder rather than with another.
  std::optional<std::string> root = plat::FsNameToAnsi(plat::RootFolder());
  if (!root) {
    DebugLog("負荷テストフォルダ名にShift-JISで表せない文字があるため使用できません");
    return std::string();
  }
  return *root + "/ActiveXTestN";
}

int TestDownloadRsi(int slot, const char* user, const char* dataPath) {
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  ThreadSlot* s = &g_ThreadSlots[slot];
  ExStr body;
  int r = ReqForm_Begin(&body, user, "UTL805310", '\'');
  if (r == 0) r = ReqForm_AddText(&body, '\'', "FilePath", dataPath);
  if (r == 0) r = ReqForm_End(&body, " }");
  if (r != 0) {
    DebugLog("印刷データダウンロード リクエストを作成できません res=%d", r);
    return 0;
  }
  InetSvrParam EIP;
  TestPost(&EIP, SVRREQ_PATH_MAIN, body.text);
  int result = 0;
  if (EIP.RecvData != nullptr && EIP.RecvLen > 0) {
    // Only the name part of the server's path is used, so the file lands in the download folder
    // and nowhere else.
    const char* name = LastComponent(dataPath);
    std::string top = LoadTest_Folder();
    if (*name == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
      DebugLog("印刷データダウンロード ファイル名がありません path=%s", dataPath);
      result = LOADTEST_FILE_FAILED;
    } else if (top.empty()) {
      result = LOADTEST_FILE_FAILED;  // no test folder: logged when it was asked for
    } else {
      std::string folder = top + "/DownLoadRSI";
      CreateFolderAll(folder.c_str());
      std::string file = folder + "/" + name;
      if (file.size() >= sizeof(s->TestFileName) || !WriteNewFile(file, EIP.RecvData, (size_t)EIP.RecvLen)) {
        DebugLog("印刷データダウンロード ファイル作成エラー %s", file.c_str());
        result = LOADTEST_FILE_FAILED;
      } else {
        SjisCopyBounded(s->TestFileName, sizeof(s->TestFileName), file.c_str());
      }
    }
  }
  Close_GetInetSvr_PageData(&EIP);
  return result;
}

int TestDownloadMain(int slot) {
  if (ThreadSlot_CheckIndex(slot) != 0) return 0;
  ThreadSlot* s = &g_ThreadSlots[slot];
  int mode = s->TestMode;
  int made = 0;
  if (mode == LOADTEST_REC_MAKE || mode == LOADTEST_REC_MAKE_DOWNLOAD || mode == LOADTEST_REC_MAKE_DOWNLOAD_PRINT)
    made = MakeTestData(slot);
  if (made == 0 && (mode == LOADTEST_REC_DOWNLOAD || mode == LOADTEST_REC_MAKE_DOWNLOAD ||
                    mode == LOADTEST_REC_MAKE_DOWNLOAD_PRINT)) {
    DWORD start = GetTickCount();
    DebugLog("%s 印刷データダウンロード開始", s->TestTitle);
    TestDownloadRsi(slot, s->TestUserID, s->TestMakePath);
    DebugLog("%s 終了 %dms FN=%s", s->TestTitle, (int)(GetTickCount() - start), s->TestFileName);
  }
  return 0;
}

void ThreadProc_TestDownload(void* startWord) { ThreadProc_Worker<TestDownloadMain>(startWord); }

int Make_ThreadTestDownload(int slot) { return StartWorkerThread(slot, nullptr, ThreadProc_TestDownload); }

namespace {

// Opens `file`, sets the paper bin of the engine printer named `printer` (the last one of that
// name) and prints the document on `printer`.
void PrintTestFile(CoReports* engine, const char* title, const char* printer, const char* file, int bin) {
  DWORD start = GetTickCount();
  DebugLog("%s OpenDocument開始", title);
  LONG printed = -1;
  try {
    engine->OpenDocument(file);
    DebugLog("%dms opendoc", (int)(GetTickCount() - start));
    CrPrinters printers = engine->GetPrinters();
    LONG count = printers.GetCount();
    int found = -1;
    for (int i = 0; i < count; i++) {
      char name[256];
      printers.GetItem(i).GetPrinterName(name, sizeof(name));
      if (SjisCompareNoCase(name, printer) == 0) found = i;
    }
    if (found >= 0)
      printers.GetItem(found).PutDefaultSource((SHORT)bin);
    else
      DebugLog("プリンターが見つかりません。内部エラーです");
    DebugLog("%s PrintOut開始", title);
    printed = engine->PrintOut(printer, "testdoc", 2);
    engine->CloseDocument();
  } catch (const CoReportsError& e) {
    DebugLog("%s 帳票エンジンエラー hr=0x%08X", title, (unsigned)e.hr);
  }
  DebugLog("%s 結果=%d", title, (int)printed);
  DebugLog("%dms", (int)(GetTickCount() - start));
}

// A value a script record sends is copied into the slot's field whole or not at all: one that
// does not fit is never sent cut, the record is not run, and the log names the whole value.
bool CopyTestField(const char* title, const char* key, char* field, size_t size, const char* value) {
  if (CopyWhole(field, size, value)) return true;
  DebugLog("%s %sが長すぎるため実行しません %dByte %s=%s", title, key, (int)strlen(value), key, value);
  return false;
}

}  // namespace

void RunTestCommandFile(void) {
  ResetSettings();
  HRESULT com = CoInitialize(nullptr);
  DataList records;
  ReadScript(&records);

  for (DataListNode* rec = records; rec; rec = rec->next) {
    if (rec->int4 == LOADTEST_REC_SERVER) ApplyServer(rec);
    if (rec->int4 == LOADTEST_REC_PROXY) ApplyProxy(rec);
  }

  WaitWhileWaiting();
  {
    CoReports engine;
    HRESULT hr = engine.Create();
    DebugLog("CoReportsの初期化=%d", (int)hr);

    bool cancelled = false;
    if (records == nullptr) {
      while (g_TestRunState == 1) Sleep(kPollMs);
      cancelled = true;
    }
    for (DataListNode* rec = records; rec && !cancelled; rec = rec->next) {
      int kind = rec->int4;
      for (int rep = 0; rep < rec->int2; rep++) {
        char downloaded[256] = "";
        bool started = true;
        if (kind >= LOADTEST_REC_MAKE && kind <= LOADTEST_REC_MAKE_DOWNLOAD_PRINT) {
          ThreadSlot* s = &g_ThreadSlots[0];
          s->TestMode = kind;
          SjisCopyBounded(s->TestTitle, sizeof(s->TestTitle), rec->str1);
          // The record's second value is the data path of a download, else the request identifier.
          static_assert(sizeof(s->TestMakePath) == sizeof(s->TestPrnReqID), "both hold param2");
          char* sent = kind == LOADTEST_REC_DOWNLOAD ? s->TestMakePath : s->TestPrnReqID;
          started = CopyTestField(rec->str1, "param2", sent, sizeof(s->TestMakePath), rec->str2) &&
                    CopyTestField(rec->str1, "param3", s->TestUserID, sizeof(s->TestUserID), rec->str3) &&
                    Make_ThreadTestDownload(0) == 0;
          if (started) {
            while (g_ThreadSlots[0].Status != 4) Sleep(kPollMs);
            if (kind == LOADTEST_REC_MAKE_DOWNLOAD_PRINT)
              SjisCopyBounded(downloaded, sizeof(downloaded), s->TestFileName);
          }
          ThreadSlot_Reset(0);
        }
        if (!started) continue;
        if (kind == LOADTEST_REC_PRINTFILE)
          PrintTestFile(&engine, rec->str1, rec->str2, rec->str3, rec->int1);
        else if (kind == LOADTEST_REC_MAKE_DOWNLOAD_PRINT)
          PrintTestFile(&engine, rec->str1, rec->str4, downloaded, rec->int1);
      }
      if (rec->next != nullptr) {
        Sleep(kPollMs);
        if (g_TestRunState != 1) cancelled = true;
      }
    }
    if (cancelled) DebugLog("初期化されたか、処理キャンセルされました");
  }
  DataList_Free(&records);
  if (SUCCEEDED(com)) CoUninitialize();
}

void LoadTestMain(void) {
  DebugLog("一括印刷テスト　負荷テスト開始");
  int r = Make_ThreadGetBatPrnList(1);
  DebugLog("一括印刷リスト取得スレッド作成 %d", r);
  if (r == 0)
    while (g_ThreadSlots[1].Status != 4) Sleep(kPollMs);
  ThreadSlot_Reset(1);
  DebugLog("一括印刷リスト取得スレッド終了");

  WaitWhileWaiting();
  DWORD startTick = GetTickCount();
  SYSTEMTIME startTime;
  GetLocalTime(&startTime);

  static const char* const kEndLines[3] = {"印刷データ作成スレッド終了", "印刷データダウンロードスレッド終了",
                                           "印刷データ印刷スレッド終了"};
  bool ended[3];
  r = Make_ThreadDataMake(1);
  DebugLog("印刷データ作成スレッド作成 %d", r);
  ended[0] = r != 0;  // a stage that never started has nothing left to wait for
  r = Make_ThreadDataDownload(2);
  DebugLog("印刷データダウンロードスレッド作成 %d", r);
  ended[1] = r != 0;
  r = Make_ThreadDataPrint(3);
  DebugLog("印刷データ印刷スレッド作成 %d", r);
  ended[2] = r != 0;

  // A stop is passed on to the stages, which end after the job at hand; the reports and the
  // reset of their slots wait for that: a slot reset under a running stage would take its stop
  // back, and the report would show a stage that has not ended.
  // A stage ended by force never records its end: after the stop the wait is bounded. A stage
  // in a request gives it the runner's grace (500 checks) before that ends it by force; three
  // times as many checks leave room for that and for the stage's own way out.
  bool stopped = false;
  int checksAfterStop = 0;
  for (;;) {
    for (int i = 0; i < 3; i++) {
      if (!ended[i] && g_ThreadSlots[1 + i].Status == 4) {
        ended[i] = true;
        DebugLog("%s", kEndLines[i]);
      }
    }
    if (ended[0] && ended[1] && ended[2]) break;
    if (g_TestRunState != 1 && !stopped) {
      for (int s = 1; s <= 3; s++) ThreadSlot_RequestStop(s, THREADSLOT_STOP_RUN);
      stopped = true;
    }
    if (stopped && ++checksAfterStop > 1500) break;
    Sleep(kPollMs);
  }

  SYSTEMTIME endTime;
  GetLocalTime(&endTime);
  int elapsed = (int)(GetTickCount() - startTick);
  DebugLog("一括印刷テスト　負荷テスト終了\r\n-----------------------------------------------------\r\n");

  DebugLog("%s",
           "負荷テスト開始時刻,負荷テスト終了時刻,負荷テスト時間(ms),RSIデータ作成開始時刻（総合）,"
           "RSIデータ作成終了時刻（総合）,RSIデータ作成時間（総合ms）,RSIデータダウンロード開始時刻（総合）,"
           "RSIデータダウンロード終了時刻（総合）,RSIデータダウンロード時間（総合ms）,RSIデータ印刷開始時刻（総合）,"
           "RSIデータ印刷終了時刻（総合）,RSIデータ印刷時間（総合ms）");
  {
    std::string line;
    AddTime(&line, startTime);
    AddTime(&line, endTime);
    AddInt(&line, elapsed);
    for (int s = 1; s <= 3; s++) {
      AddTime(&line, g_ThreadSlots[s].StartTime);
      AddTime(&line, g_ThreadSlots[s].EndTime);
      AddInt(&line, g_ThreadSlots[s].ElapsedTime);
    }
    DebugLog("%s", line.c_str());
  }
  for (int s = 1; s <= 3; s++) ThreadSlot_Reset(s);

  DebugLog("%s",
           "タイトル,エラーコード,印刷リクエストID,RSIデータ作成開始時刻,RSIデータ作成終了時刻,RSIデータ作成時間(ms),"
           "RSIデータダウンロード開始時刻,RSIデータダウンロード終了時刻,RSIデータダウンロード待ち時間(ms),"
           "RSIデータダウンロード時間(ms),RSIデータバイト(Byte),RSIデータ印刷開始時刻,RSIデータ印刷終了時刻,"
           "RSIデータ読込＋印刷時間(ms),RSIデータ読込時間(ms),RSIデータ印刷時間(ms)");
  EnterCriticalSection(&g_BatPrnListLock);
  for (DataListNode* rec = g_BatPrnList; rec; rec = rec->next) {
    if (rec->data == nullptr) continue;
    const BatPrnJob* j = static_cast<const BatPrnJob*>(rec->data);
    std::string line = "\"";
    line += j->Title;
    line += "\",";
    AddInt(&line, j->ErrCode);
    AddText(&line, j->PrnReqID);
    AddTime(&line, j->MakeStart);
    AddTime(&line, j->MakeEnd);
    AddInt(&line, j->MakeMs);
    AddTime(&line, j->LoadStart);
    AddTime(&line, j->LoadEnd);
    AddInt(&line, j->LoadWaitMs);
    AddInt(&line, j->LoadMs);
    AddInt(&line, j->DataBytes);
    AddTime(&line, j->PrintStart);
    AddTime(&line, j->PrintEnd);
    AddInt(&line, j->OpenPrintMs);
    AddInt(&line, j->OpenMs);
    AddInt(&line, j->PrintMs);
    DebugLog("%s", line.c_str());
  }
  LeaveCriticalSection(&g_BatPrnListLock);
}

void PdhMonitorProc(void) {
  WaitWhileWaiting();
  CpuTimes last;
  unsigned long long mem = 0;
  ReadCpuTimes(&last);
  ReadCommittedBytes(&mem);
  while (g_TestRunState != 2) {
    Sleep(kMonitorMs);
    CpuTimes now;
    double processor = 0, privileged = 0;
    if (ReadCpuTimes(&now)) {
      unsigned long long total = now.total - last.total;
      if (total > 0) {
        processor = 100.0 * (double)(total - (now.idle - last.idle)) / (double)total;
        privileged = 100.0 * (double)(now.system - last.system) / (double)total;
      }
      last = now;
    }
    ReadCommittedBytes(&mem);
    DebugLog("Processor Time = %.1f Privileged Time = %.1f mem=%llu", processor, privileged, mem);
  }
}

int ReadTestCommandFile(void) {
  SharedMem_Reset();
  ResetSettings();
  DataList records;
  ReadScript(&records);
  int index = 0;
  for (DataListNode* rec = records; rec; rec = rec->next, index++) {
    switch (rec->int4) {
      case LOADTEST_REC_SERVER:
        ApplyServer(rec);
        break;
      case LOADTEST_REC_PROXY:
        ApplyProxy(rec);
        break;
      case LOADTEST_REC_JOB: {
        // The list request's rule: what a job sends or prints on is carried whole or the job
        // fails; the title is only logged.
        BatPrnJob job;
        memset(&job, 0, sizeof(job));
        BatPrnJob_SetReqID(&job, rec->str2, index);
        BatPrnJob_SetCarried(&job, BATPRN_TANTONCD, rec->str3, index);
        BatPrnJob_SetCarried(&job, BATPRN_PRNNAME, rec->str4, index);
        job.TrayNo = rec->int1;
        SjisCopyBounded(job.Title, 256, rec->str1);
        SjisCopyBounded(job.TrayName, sizeof(job.TrayName), "トレイ名称");
        BatPrnJob_SetCarried(&job, BATPRN_PRNSVRNAME, g_LoadTestSettings.ServerAddr, index);
        BatPrnList_Add(&job);
        break;
      }
      case LOADTEST_REC_STORE_LIMITS:
        RSIDatas_Lock();
        g_RSIDatasMaxCount = rec->int1;
        g_RSIDatasMaxSize = (size_t)(rec->int2 < 0 ? 0 : rec->int2);
        RSIDatas_Unlock();
        break;
      default:
        break;
    }
  }
  DataList_Free(&records);
  return 0;
}

int RequestBatPrnListDummy(int slot) {
  DebugLog("一括印刷リスト取得処理");
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  ThreadSlot* s = &g_ThreadSlots[slot];
  auto* work = new SubThreadData<ListWork>;
  int built = ReqBody_BatPrnList(&work->value.body, s->UserID, s->JobID);
  if (built != 0) {
    DebugLog("一括印刷リスト取得 リクエストを作成できません res=%d", built);
    delete work;
    return built;
  }
  // The sub-thread belongs to the caller's slot: that slot's settings and stop request apply.
  int result = 0;
  int res = SubThreadData_Run(slot, "GetBatPrnList 一括印刷リスト読込 ダミースクリプト", SubThread_GetBatPrnList,
                              g_SubThreadTimeOut_GetBatPrnList, work, &result);
  SubThreadData_Done(work, res);
  return res;
}
