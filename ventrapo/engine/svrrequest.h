// The one request path of the control: descriptor from the owner's thread slot, the form body,
// the server and path corrected for ComServer and the job's print server, the exchange with its
// retries, and the reply converted to Shift-JIS and decoded as JSON. Each request keeps only its
// own program identifier, keys, reply keys and results.
//
//   SvrRequest rq;
//   SvrRequest_Init(&rq, slot);                       // time-out and retries of the slot
//   SvrRequest_Post(&rq, slot, body.text, "/Ruvix/print/BatchMain.action", "BatchMain.action", job.PrnSvrName);
//   if (!SvrRequest_HasReply(&rq)) ... no reply ...
//   SvrRequest_DecodeJson(&rq, 0) ... "StatusCode" via SvrRequest_Value ...
//   SvrRequest_Close(&rq);
#pragma once

#include "datalist.h"
#include "inetsvr.h"
#include "windows.h"

#define SVRREQ_PATH_MAIN "/Ruvix/print/BatchMain.action"
#define SVRREQ_PATH_MAKE "/Ruvix/print/Batch.action"
#define SVRREQ_ACTION_MAIN "BatchMain.action"
#define SVRREQ_ACTION_MAKE "Batch.action"

// SvrRequest_Post
#define SVRREQ_NOBODY -15  // the body could not be held: nothing was sent
#define SVRREQ_NOSLOT -1   // no such thread slot: nothing was sent
#define SVRREQ_BODY_BROKE 5  // the last attempt's sending or reply broke off: no reply is kept
// SvrRequest_DecodeJson
#define SVRREQ_JSON_NOMEM 1    // no memory for the converted reply
#define SVRREQ_JSON_FAILED 2   // the decoder failed

struct SvrRequest {
  InetSvrParam EIP;
  char* JsonText;  // the reply in the ANSI code page, owned
  DataList Json;   // its decoded pairs
  int JsonObjects; // closing braces the decoder met
  DWORD StartTick; // taken by SvrRequest_Init, for the request's end line
  int InetResult;  // the exchange's own answer (GetInetSvr_PageData_Retry): not 0 when the last
                   // attempt failed, for instance with a body that broke off part-way
};

// Descriptor from the slot (time-out and retries; the received-byte counter restarts); slot -1
// keeps the client's defaults (the log upload). A caller may change the descriptor's settings
// between this and SvrRequest_Post.
int SvrRequest_Init(SvrRequest* rq, int slot);
// Puts the body, the slot's server, scheme, port and proxy, the default path corrected by
// CorrectServerUrl (prnSvrName null: none) into the descriptor and runs the exchange with its
// retries. 0 when the exchange ran (the reply decides), SVRREQ_NOBODY, SVRREQ_NOSLOT. When the
// last attempt failed (InetResult not 0, SVRREQ_BODY_BROKE for a reply that broke off) no reply
// body is kept, so that a reply cut short is never decoded as a whole one.
int SvrRequest_Post(SvrRequest* rq, int slot, const char* body, const char* defaultPath, const char* action,
                    const char* prnSvrName);
// 1 when a reply body came.
int SvrRequest_HasReply(const SvrRequest* rq);
// Converts the reply from UTF-8 and decodes it. logText 1 also logs the converted text.
// 0, SVRREQ_JSON_NOMEM, SVRREQ_JSON_FAILED.
int SvrRequest_DecodeJson(SvrRequest* rq, int logText);
// As SvrRequest_DecodeJson, for a reply whose values are carried onward (sent again, used as a
// path or a name): a character the ANSI code page cannot hold stays in its value as escaped
// wide text (wideesc.h) rather than "?", so that the caller can tell a value that converted
// exactly (AnsiEscIsPlain) from one that did not, and logs it whole. Texts only shown turn
// into their "?" form with AnsiEscToDefault.
int SvrRequest_DecodeJsonExact(SvrRequest* rq, int logText);
// The first value of `key` in the decoded reply (any object, key without regard to case);
// null when missing.
const char* SvrRequest_Value(const SvrRequest* rq, const char* key);
// Its value as a decimal number (ReplyInt_Parse); `missing` when the key is not there or its
// value is no decimal number that fits in 32 bits (logged): a status of null, "" or "abc"
// counts as no status, never as 0.
int SvrRequest_IntValue(const SvrRequest* rq, const char* key, int missing);
// Frees the decoded reply, the text and the descriptor's buffers; answers the milliseconds since
// SvrRequest_Init.
int SvrRequest_Close(SvrRequest* rq);
