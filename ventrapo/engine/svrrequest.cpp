// The shared request sequence that every request of the control follows.
#include "svrrequest.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "correcturl.h"
#include "datalistfind.h"
#include "debuglog.h"
#include "jsondecode.h"
#include "memtrack.h"
#include "replyint.h"
#include "sjistext.h"
#include "threadslot.h"
#include "utf8sjis.h"

static_assert(sizeof(((InetSvrParam*)nullptr)->Param) == CORRECTURL_BUF, "path buffer");
static_assert(sizeof(((InetSvrParam*)nullptr)->ServerAddr) == CORRECTURL_BUF, "host buffer");

namespace {

const char kLabel[] = "SvrRequest";

}  // namespace

int SvrRequest_Init(SvrRequest* rq, int slot) {
  rq->JsonText = nullptr;
  rq->Json = nullptr;
  rq->JsonObjects = 0;
  rq->InetResult = 0;
  rq->StartTick = GetTickCount();
  InitInetSvrParamFromSlot(&rq->EIP, slot);
  return 0;
}

int SvrRequest_Post(SvrRequest* rq, int slot, const char* body, const char* defaultPath, const char* action,
                    const char* prnSvrName) {
  InetSvrParam* EIP = &rq->EIP;
  if (ThreadSlot_CheckIndex(slot) != 0) return SVRREQ_NOSLOT;
  const ThreadSlot* s = &g_ThreadSlots[slot];

  // A body that cannot be held is not sent: an empty POST would reach the service as a request
  // without user or parameters, and its answer would be taken for the answer to ours.
  size_t len = strlen(body ? body : "");
  if (len > (size_t)INT_MAX - 1 || GetInetSvr_PageData_AllocPost(EIP, (int)len + 1) != 0 || EIP->PostData == nullptr) {
    DebugLog("送信データのメモリが確保できないため送信しません %dByte", len > (size_t)INT_MAX ? INT_MAX : (int)len);
    return SVRREQ_NOBODY;
  }
  memcpy(EIP->PostData, body ? body : "", len + 1);

  SjisCopyBounded(EIP->ServerAddr, sizeof(EIP->ServerAddr), s->ComServer);
  SjisCopyBounded(EIP->Param, sizeof(EIP->Param), defaultPath);
  EIP->PostFlag = 1;
  int https = s->ComServer_HttpOrHttps;
  int port = s->ComServer_Port;
  CorrectServerUrl(s->ComServerPath, EIP->Param, action, prnSvrName, &https, &port, EIP->ServerAddr);
  EIP->HttpOrHttps = https;
  EIP->Port = (uint32_t)port;

  EIP->ProxyMode = s->ProxyMode;
  SjisCopyBounded(EIP->ProxyAddr, sizeof(EIP->ProxyAddr), s->ProxyAddr);
  EIP->ProxyPort = s->ProxyPort;
  SjisCopyBounded(EIP->ProxyUser, sizeof(EIP->ProxyUser), s->ProxyUser);
  SjisCopyBounded(EIP->ProxyPassword, sizeof(EIP->ProxyPassword), s->ProxyPassword);

  // The exchange's own result only says whether the reply came whole; the callers judge the
  // reply from the descriptor. Part of a reply is no reply: it is dropped here.
  rq->InetResult = GetInetSvr_PageData_Retry(EIP);
  if (rq->InetResult != 0 && EIP->RecvData != nullptr) {
    DebugLog("受信データが途中で途切れたため破棄 障害コード=%d 受信=%dByte", rq->InetResult, EIP->RecvLen);
    Free_GetInetSvr_RecvData(EIP);
  }
  return 0;
}

int SvrRequest_HasReply(const SvrRequest* rq) { return (rq->EIP.RecvData != nullptr && rq->EIP.RecvLen > 0) ? 1 : 0; }

namespace {

// Converts the reply into rq->JsonText: with `exact`, characters the code page cannot hold stay
// as escaped wide text, which may need more room than the reply (measured then, only for a
// reply that has such characters). 0, or SVRREQ_JSON_NOMEM.
int ConvertReply(SvrRequest* rq, bool exact) {
  const InetSvrParam* EIP = &rq->EIP;
  size_t n = (size_t)(EIP->RecvLen > 0 ? EIP->RecvLen : 0);
  // Every sequence converts to at most as many bytes as it has, and a bad byte to one "?": the
  // reply's length and a terminator always hold the text. One byte more stays as a margin.
  size_t room = n + 2;
  rq->JsonText = (char*)MemAlloc(room, kLabel);
  if (rq->JsonText == nullptr) return SVRREQ_JSON_NOMEM;
  // The reply buffer always carries a terminator behind the body; the conversion clears its
  // output itself.
  rq->JsonText[0] = 0;
  if (n == 0) return 0;
  if (!exact) {
    UTF8toSJIS(EIP->RecvData, rq->JsonText, room);
    return 0;
  }
  if (UTF8toSJISEsc(EIP->RecvData, rq->JsonText, room) >= 0) return 0;
  MemFree(rq->JsonText, kLabel);
  long need = UTF8toSJISEsc(EIP->RecvData, nullptr, 0);
  rq->JsonText = need > 0 ? (char*)MemAlloc((size_t)need, kLabel) : nullptr;
  if (rq->JsonText == nullptr) return SVRREQ_JSON_NOMEM;
  UTF8toSJISEsc(EIP->RecvData, rq->JsonText, (size_t)need);
  return 0;
}

int DecodeReply(SvrRequest* rq, int logText, bool exact) {
  if (ConvertReply(rq, exact) != 0) return SVRREQ_JSON_NOMEM;
  int len = (int)strlen(rq->JsonText);
  if (logText)
    DebugLog("Json Data SJIS変換 strlen=%d [%s]", len, rq->JsonText);
  else
    DebugLog("Json Data SJIS変換 strlen=%d", len);
  DataList_Init(&rq->Json);
  if (JSonDecode(rq->JsonText, &rq->Json, &rq->JsonObjects) != 0) return SVRREQ_JSON_FAILED;
  return 0;
}

}  // namespace

int SvrRequest_DecodeJson(SvrRequest* rq, int logText) { return DecodeReply(rq, logText, false); }

int SvrRequest_DecodeJsonExact(SvrRequest* rq, int logText) { return DecodeReply(rq, logText, true); }

const char* SvrRequest_Value(const SvrRequest* rq, const char* key) {
  if (rq->Json == nullptr) return nullptr;
  DataListNode* rec = DataList_Find(rq->Json, key);
  return rec ? rec->str2 : nullptr;
}

int SvrRequest_IntValue(const SvrRequest* rq, const char* key, int missing) {
  const char* v = SvrRequest_Value(rq, key);
  if (v == nullptr) return missing;
  int32_t value = 0;
  if (ReplyInt_Parse(v, &value)) return value;
  DebugLog("%sが数値でないか範囲外のため無効", key);
  return missing;
}

int SvrRequest_Close(SvrRequest* rq) {
  if (rq->Json != nullptr) DataList_Free(&rq->Json);
  if (rq->JsonText != nullptr) {
    MemFree(rq->JsonText, kLabel);
    rq->JsonText = nullptr;
  }
  Close_GetInetSvr_PageData(&rq->EIP);
  return (int)(GetTickCount() - rq->StartTick);
}
