// Texts carried onward, copied whole or not at all (CopyWhole), and the list's values that a job
// carries onward under that rule. A cut request
// identifier could be another job's, a cut staff code another member's, a cut file path another
// document and a cut server name another address: the job would be printed, or sent with the
// user's identifier, or reported under something the service never sent. Such a job fails with
// a code of its own instead and shows in the detail list; the log keeps the whole value.
// The same holds for a value with a character that Shift-JIS cannot hold: as "?" it could be
// another job's identifier, and two such identifiers one; it reaches here as escaped wide text.
#include <cstddef>
#include <cstring>

#include "batprnlist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "sjistext.h"
#include "wideesc.h"

namespace {

struct Carried {
  const char* key;
  const char* label;  // log line: "<label>が長すぎるため印刷不可 <n>Byte <key>=<value> PrnReqID=... idx=..."
  size_t offset;
  size_t size;
  int code;
};

#define CARRIED(field, label, code) {#field, label, offsetof(BatPrnJob, field), sizeof(BatPrnJob::field), code}
const Carried kCarried[] = {
    CARRIED(TantoNCD, "担当者コード", ERR_STAFF_TOO_LONG),
    CARRIED(PrnName, "プリンター名", ERR_PRINTER),
    CARRIED(PrnSvrName, "印刷サーバー名", ERR_SERVER_TOO_LONG),
    CARRIED(FilePath, "ファイルパス", ERR_PATH_TOO_LONG),
};
#undef CARRIED
static_assert(sizeof kCarried / sizeof kCarried[0] == BATPRN_FILEPATH + 1, "one row per carried field, in order");

}  // namespace

void BatPrnJob_SetAllDone(BatPrnJob* job) {
  job->DataMakeState = BATPRN_STATE_DONE;
  job->PathRegState = BATPRN_STATE_DONE;
  job->DataLoadState = BATPRN_STATE_DONE;
  job->PrintState = BATPRN_STATE_DONE;
  job->ResSendState = BATPRN_STATE_DONE;
}

int CopyWhole(char* field, size_t size, const char* value) {
  if (strlen(value) < size) {
    SjisCopyBounded(field, size, value);
    return 1;
  }
  if (size > 0) field[0] = 0;
  return 0;
}

int BatPrnJob_Exact(BatPrnJob* job, const char* key, const char* value, int index) {
  if (AnsiEscIsPlain(value)) return 1;
  if (job->ErrCode == 0) job->ErrCode = ERR_VALUE_NOT_SJIS;
  DebugLog("Shift-JISにない文字があるため印刷不可 %s=%s PrnReqID=%s idx=%d", key, value, job->PrnReqID, index);
  return 0;
}

int BatPrnJob_SetReqID(BatPrnJob* job, const char* value, int index) {
  if (!AnsiEscIsPlain(value)) {
    // No identifier can name it: not run, not reported, only shown as failed.
    job->PrnReqID[0] = 0;
    job->ErrCode = ERR_VALUE_NOT_SJIS;
    BatPrnJob_SetAllDone(job);
    DebugLog("印刷リクエストIDにShift-JISにない文字があるため除外 PrnReqID=%s idx=%d", value, index);
    return 0;
  }
  if (CopyWhole(job->PrnReqID, sizeof(job->PrnReqID), value)) return 1;
  // No stage takes it, and it keeps no identifier at all rather than a cut one.
  job->ErrCode = ERR_LIST_EXCHANGE;
  BatPrnJob_SetAllDone(job);
  DebugLog("印刷リクエストIDが長すぎるため除外 %dByte PrnReqID=%s idx=%d", (int)strlen(value), value, index);
  return 0;
}

int BatPrnJob_SetCarried(BatPrnJob* job, BatPrnCarried field, const char* value, int index) {
  const Carried& c = kCarried[field];
  char* text = reinterpret_cast<char*>(job) + c.offset;
  if (!BatPrnJob_Exact(job, c.key, value, index)) {
    text[0] = 0;
    return 0;
  }
  if (CopyWhole(text, c.size, value)) return 1;
  if (job->ErrCode == 0) job->ErrCode = c.code;
  DebugLog("%sが長すぎるため印刷不可 %dByte %s=%s PrnReqID=%s idx=%d", c.label, (int)strlen(value), c.key, value,
           job->PrnReqID, index);
  return 0;
}
