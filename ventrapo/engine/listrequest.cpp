// The batch print list request (program UTL805210): the request with its tries, the service's
// status mapped to the run's result, and the reply's entries turned into jobs.
#include "listrequest.h"

#include <climits>
#include <cstring>

#include "batprnlist.h"
#include "datalist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "jsondecode.h"
#include "replyint.h"
#include "reqform.h"
#include "sharedmem.h"
#include "sjistext.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "svrrequestscope.h"
#include "wideesc.h"

std::atomic<int> g_SubThreadTimeOut_GetBatPrnList{SUBTHREAD_TIMEOUT_POLLS};

namespace {

const int LIST_TRIES = 3;
const DWORD LIST_TRY_WAIT_MS = 1000;

// The status values after which a try is repeated: no usable reply (-1) or no "StatusCode".
const int STATUS_NONE = -1;
const int STATUS_MISSING = 177;

// Entries whose "PrnReqID" is one of these words are not documents: the service reports a
// condition of the run through them. They enter the list as done and failed, so that no stage
// takes them and they only show in the counts and the detail list.
struct Marker {
  const char* word;
  int code;
  const char* label;  // log line: "<label>=<PrnReqID> idx=<index> ErrCode=<code>"
};

const Marker kMarkers[] = {
    {"INFO_ZANDAKA", 178, "削除判定"},
    {"ERROR_DEL_KAISHA", 120, "削除判定"},
    {"ERROR_CONFLICT", 140, "重複印刷判定"},
    {"ERROR_EXCEPT", 150, "排他印刷判定"},
    {"ERROR_MASTER", 160, "マスター再計算判定"},
    {"ERROR_KAIKEI", 170, "「会計」データが存在しません。"},
    {"ERROR_ZEIMU", ERR_NO_ZEIMU_DATA, "「税務」データが存在しません。"},
    {"ERROR_EXCEPT_CODE", ERR_EXCLUSION, "排他処理エラーコード表示"},
};

const char kZeimuReportName[] = "青色申告決算書";

int ResultOfStatus(int status) {
  switch (status) {
    case -10: case -20: case -30: case -40: case -50: case -60: case -70:
      return ERR_LIST_EXCHANGE;
    case -100:
      return ERR_LIST_NO_DB;
    case -300:
      return ERR_LIST_PRINTED;
    default:
      return status;  // 0, -1 and 177 included
  }
}

// The pairs of one object of the reply are the records [first, end): the decoder numbers pairs
// by the closing braces before them, so an object's pairs stand together in list order.
struct Object {
  DataListNode* first;
  DataListNode* end;
  int index;
};

// The object's first pair of `key`. A key whose value is an object (kept by the decoder, empty
// and marked) holds nothing a field can take, and is passed over as a key never sent: an
// identifier that is an object names no job. Only the print status asks for it (`objects`).
const DataListNode* Pair(const Object& o, const char* key, bool objects) {
  for (DataListNode* rec = o.first; rec != o.end; rec = rec->next) {
    if (rec->str1 == nullptr || (!objects && rec->kind == JSONDECODE_KIND_OBJECT)) continue;
    if (SjisCompareNoCase(rec->str1, key) == 0) return rec;
  }
  return nullptr;
}

const char* TextOf(const DataListNode* rec) { return rec == nullptr ? nullptr : rec->str2 ? rec->str2 : ""; }

const char* Value(const Object& o, const char* key) { return TextOf(Pair(o, key, false)); }

// A text only shown: a character that Shift-JIS cannot hold shows as "?", as everywhere else.
void CopyText(const Object& o, const char* key, char* field, size_t size) {
  const char* v = Value(o, key);
  if (v == nullptr) return;
  // The reply's own copy of the value, never needed escaped again.
  if (!AnsiEscIsPlain(v)) AnsiEscToDefault(const_cast<char*>(v));
  SjisCopyBounded(field, size, v);
}

// The value's leading number; a number past 32 bits leaves the field at 0.
void ReadInt(const Object& o, const char* key, int32_t* field) {
  const char* v = Value(o, key);
  if (v == nullptr) return;
  if (!ReplyInt_Leading(v, field)) DebugLog("数値が範囲外のため無視 %s=%s idx=%d", key, v, o.index);
}

// A tray number or print status past 32 bits reads as the 32-bit end of its sign, never as the
// 0 that a value out of range leaves elsewhere: tray number 0 prints on the printer's own tray,
// where such a number names no bin at all (the print stage refuses it as every tray number out
// of range), and print status 0 means "not printed yet", so a job the service has marked as
// printed would print a second time.
void IntOrEnd(const Object& o, const char* key, const char* v, int32_t* field) {
  if (ReplyInt_LeadingOrEnd(v, field)) return;
  DebugLog("数値が範囲外のため符号の端とする %s=%s idx=%d -> %d", key, v, o.index, (int)*field);
}

void ReadIntOrEnd(const Object& o, const char* key, int32_t* field) {
  const char* v = Value(o, key);
  if (v != nullptr) IntOrEnd(o, key, v, field);
}

// A carried value of the entry, copied whole or refused (the job then fails).
void CarryText(const Object& o, BatPrnJob* job, BatPrnCarried field, const char* key) {
  const char* v = Value(o, key);
  if (v != nullptr) BatPrnJob_SetCarried(job, field, v, o.index);
}

bool IsNullText(const char* v) { return SjisCompareNoCase(v, "null") == 0; }

// Only a print status of 0, an empty one or "null" ("not printed yet") prints the job. One that
// is an object or no whole number (true, false, "0x1", "\t1" whose backslash the decoder drops)
// says something else: like one past 32 bits, it reads as a bound and the job counts as
// printed, so that it is never printed a second time.
void ReadPrnSts(const Object& o, BatPrnJob* job) {
  const DataListNode* rec = Pair(o, "PrnSts", true);
  const char* v = TextOf(rec);
  if (v == nullptr) return;
  if (rec->kind != JSONDECODE_KIND_OBJECT) {
    if (v[0] == 0 || IsNullText(v)) return;
    IntOrEnd(o, "PrnSts", v, &job->PrnSts);
    int32_t whole = 0;
    if (job->PrnSts != 0 || ReplyInt_Parse(v, &whole)) return;
  }
  job->PrnSts = INT32_MAX;
  DebugLog("数値でないため印刷済みとする PrnSts=%s idx=%d -> %d", v, o.index, (int)job->PrnSts);
}

// "ERROR_EXCEPT_CODE" carries the service's exclusive-processing code -1 to -26 in "PrnName";
// it becomes 201 to 226, anything else leaves 200.
int ExceptCode(const Object& o) {
  int code = ERR_EXCLUSION;
  const char* v = Value(o, "PrnName");
  if (v == nullptr) return code;
  char text[256];
  SjisCopyBounded(text, sizeof(text), v);
  int32_t n = 0;
  if (!ReplyInt_Leading(text, &n)) n = 0;
  if (n >= -26 && n <= -1) code = ERR_EXCLUSION - n;
  DebugLog("排他処理エラーコード取得時=%s -> %d 内部エラーコード=%d", text, (int)n, code);
  return code;
}

void AddJob(const Object& o, const char* prnReqID) {
  BatPrnJob job;
  memset(&job, 0, sizeof(job));
  BatPrnJob_SetReqID(&job, prnReqID, o.index);

  for (const Marker& m : kMarkers) {
    if (SjisCompareNoCase(job.PrnReqID, m.word) != 0) continue;
    job.ErrCode = m.code;
    if (m.code == ERR_NO_ZEIMU_DATA) SjisCopyBounded(job.ReportName, sizeof(job.ReportName), kZeimuReportName);
    if (m.code == ERR_EXCLUSION) job.ErrCode = ExceptCode(o);
    BatPrnJob_SetAllDone(&job);
    DebugLog("%s=%s idx=%d ErrCode=%d", m.label, job.PrnReqID, o.index, job.ErrCode);
    break;
  }

  // What is sent, named to the printer or used as an address or path is carried whole or the
  // job fails; the tray name is only compared and the names only shown, so they may be cut.
  // No value carried onward, the tray name included, keeps a character that Shift-JIS cannot
  // hold: the job fails instead. The names only shown show it as "?".
  CarryText(o, &job, BATPRN_TANTONCD, "TantoNCD");
  ReadInt(o, "PrnSeq", &job.PrnSeq);
  CarryText(o, &job, BATPRN_PRNNAME, "PrnName");
  ReadIntOrEnd(o, "TrayNo", &job.TrayNo);
  const char* trayName = Value(o, "TrayName");
  if (trayName != nullptr && BatPrnJob_Exact(&job, "TrayName", trayName, o.index))
    SjisCopyBounded(job.TrayName, sizeof(job.TrayName), trayName);
  ReadInt(o, "Duplex", &job.Duplex);
  ReadInt(o, "Orientation", &job.Orientation);
  CarryText(o, &job, BATPRN_PRNSVRNAME, "PrnSvrName");
  CopyText(o, "GroupName", job.GroupName, sizeof(job.GroupName));
  CopyText(o, "KaishaName", job.KaishaName, sizeof(job.KaishaName));
  if (job.ReportName[0] == 0) CopyText(o, "ReportName", job.ReportName, sizeof(job.ReportName));
  const char* filePath = Value(o, "FilePath");
  if (filePath != nullptr && !IsNullText(filePath)) BatPrnJob_SetCarried(&job, BATPRN_FILEPATH, filePath, o.index);
  ReadPrnSts(o, &job);

  BatPrnList_Add(&job);
}

// One job per object of the reply that has a "PrnReqID" (the outer object holding "StatusCode"
// has none). One walk over the records: each object's pairs are looked at only while it is
// the object at hand.
void AddJobs(DataList list, int objects) {
  DataListNode* cursor = list;
  for (int index = 0; index < objects; index++) {
    while (cursor != nullptr && cursor->int1 < index) cursor = cursor->next;
    Object o{cursor, cursor, index};
    while (o.end != nullptr && o.end->int1 == index) o.end = o.end->next;
    cursor = o.end;
    const char* prnReqID = Value(o, "PrnReqID");
    if (prnReqID != nullptr) AddJob(o, prnReqID);
  }
}

// One try: the request and the reply judged. *status carries the status value across tries;
// *elapsed receives the try's milliseconds.
int TryList(int slot, const char* body, int* status, int* elapsed) {
  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  SvrRequestScope scope{&rq};
  int result;
  if (SvrRequest_Post(&rq, slot, body, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr) != 0) {
    result = -2;  // nothing could be sent: as if no reply came
  } else if (rq.EIP.Status_Code < 200 || rq.EIP.Status_Code > 399) {
    result = -1;
    DebugLog("jsonval tmpstatus=%d", *status);
  } else if (!SvrRequest_HasReply(&rq) || rq.InetResult != 0) {
    // Part of a list is no list: a body that broke off counts as no reply at all.
    result = -2;
  } else {
    int decoded = SvrRequest_DecodeJsonExact(&rq, 1);
    if (decoded == SVRREQ_JSON_NOMEM) {
      result = 23;
    } else {
      DebugLog("Json Data SJIS変換 strlen=%d ", (int)strlen(rq.JsonText));
      *status = 0;
      if (decoded != 0) {
        result = 21;
      } else {
        const char* code = SvrRequest_Value(&rq, "StatusCode");
        if (code != nullptr) DebugLog("一括印刷リスト取得 StatusCode=%s", code);
        *status = SvrRequest_IntValue(&rq, "StatusCode", STATUS_MISSING);
        if (*status == STATUS_MISSING) DebugLog("jsonval tmpstatus=%d", *status);
        result = ResultOfStatus(*status);
        if (*status == 0) AddJobs(rq.Json, rq.JsonObjects);
      }
    }
  }
  *elapsed = SvrRequest_Close(&rq);
  return result;
}

}  // namespace

int RequestBatPrnList(SubThreadCtl* ctl) {
  ListWork* work = SubThreadData_Of<ListWork>(ctl);
  int status = STATUS_NONE;
  int result = -1;
  int elapsed = 0;
  for (int tryNo = 1; tryNo <= LIST_TRIES && (status == STATUS_NONE || status == STATUS_MISSING); tryNo++) {
    SharedMem_Reset();
    DebugLog("一括印刷リスト取得開始 %d回目", tryNo);
    result = TryList(ctl->OwnerSlot, work->body.text, &status, &elapsed);
    if ((status == STATUS_NONE || status == STATUS_MISSING) && tryNo < LIST_TRIES) Sleep(LIST_TRY_WAIT_MS);
  }
  DebugLog("一括印刷リスト取得 終了 %dms", elapsed);
  return result;
}

void SubThread_GetBatPrnList(SubThreadCtl* ctl) { SubThread_BodyShared<ListWork, RequestBatPrnList>(ctl); }

int GetBatPrnListMain(int slot) {
  DebugLog("一括印刷リスト取得処理");
  if (ThreadSlot_CheckIndex(slot) != 0) return -1;
  ThreadSlot* s = &g_ThreadSlots[slot];

  auto* work = new SubThreadData<ListWork>;
  int built = ReqBody_BatPrnList(&work->value.body, s->UserID, s->JobID);
  if (built != 0) {
    // Not sent (no memory, or a JobID that is no number): the run finds an empty list.
    DebugLog("一括印刷リスト取得 リクエストを作成できません res=%d", built);
    delete work;
    SharedMem_Reset();
    s->Result = built;
    return 0;
  }

  int result = 0;
  int res = SubThreadData_Run(slot, "GetBatPrnList 一括印刷リスト読込", SubThread_GetBatPrnList,
                              g_SubThreadTimeOut_GetBatPrnList, work, &result);
  // A list that came in after the run was stopped is not the run's list any more: a stopped
  // run has no list, however far its request got.
  int stop = 0;
  ThreadSlot_GetStopRequest(slot, &stop);
  if (res == 0 && stop != 0) res = -9;
  if (res != 0) {
    // A request that was cut off, timed out or never ran has no list to offer, whatever it had
    // added so far.
    SharedMem_Reset();
    DebugLog("一括印刷リスト取得 未完了のためリストを破棄 res=%d", res);
    result = res;
  }
  s->Result = result;
  SubThreadData_Done(work, res);
  return res;
}

void ThreadProc_GetBatPrnList(void* startWord) { ThreadProc_Worker<GetBatPrnListMain>(startWord); }

int Make_ThreadGetBatPrnList(int slot) {
  return StartWorkerThread(slot, &g_SubThreadTimeOut_GetBatPrnList, ThreadProc_GetBatPrnList);
}
