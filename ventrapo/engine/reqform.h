// The service's request form: "userid=...&param={...}&checksum=..." with the param object text
// that begins with "ProgID" and "RequestVersion", the escaping of every value put into a body,
// and the body of each request the control sends.
#pragma once

#include "exstr.h"

// Results of the form builders.
#define REQFORM_NOMEM -15      // the body could not be held in memory
#define REQFORM_NOTNUMBER -16  // a value that stands unquoted is not a decimal integer

// The protocol's fixed checksum field (see reqform.cpp).
extern const char g_ReqFormChecksum[];

// The escaped form of `value` into `out`: inside the object text (quote = its quote character)
// the quote and the backslash get a backslash; everywhere '&', '%' and '+' become "%26", "%25"
// and "%2b". quote 0: outside the object text (userid, printid). The value is read as Shift-JIS:
// a byte inside a double-byte character is never escaped. Returns out->text, null on no memory.
char* EscapeParamValue(ExStr* out, const char* value, int quote);
// sjis 0: the value is UTF-8 (the printer registration's texts), whose multi-byte sequences
// hold no ASCII byte, so every byte is looked at alone.
char* EscapeParamValueEx(ExStr* out, const char* value, int quote, int sjis);

// 1 when `text` is a decimal integer: an optional '-' and at least one digit, nothing else.
int IsDecimalIntText(const char* text);

// Form pieces. Pairs are joined by ',' unless the object or array has just begun.
// "userid=<escaped user>&param={<q>ProgID<q>:<q>progId<q>,<q>RequestVersion<q>:<q>0100<q>"
int ReqForm_Begin(ExStr* body, const char* userId, const char* progId, int quote);
// ,<q>key<q>:<q>escaped value<q>
int ReqForm_AddText(ExStr* body, int quote, const char* key, const char* value);
// The same with a value quote of its own (the log upload's file data), and, with sjis 0, a
// UTF-8 value.
int ReqForm_AddTextEx(ExStr* body, int keyQuote, const char* key, int valueQuote, const char* value, int sjis);
// ,<q>key<q>:<decimal n>
int ReqForm_AddInt(ExStr* body, int quote, const char* key, int n);
// ,<q>key<q>:<text>, where the text must be a decimal integer (REQFORM_NOTNUMBER otherwise,
// logged): an unquoted page value could else add or override keys of the request.
int ReqForm_AddIntText(ExStr* body, int quote, const char* key, const char* text);
// Structure characters of the object text as they are ("[", "{", "}", "]").
int ReqForm_AddRaw(ExStr* body, const char* text);
// <closing>&checksum=<checksum>; closing is "}" (or " }" for the print data download).
int ReqForm_End(ExStr* body, const char* closing);

// Request bodies, one per program identifier, and the print data creation's plain form.
// Each answers 0, REQFORM_NOMEM or REQFORM_NOTNUMBER; on failure the body must not be sent.
int ReqBody_PrinterSurvey(ExStr* body, const char* userId, const char* societyNCD, const char* kaishaNCD,
                          const char* soshikiKbn);  // UTL805110
struct PrinterRegEntry {
  const char* PrnName;   // UTF-8
  const char* TrayName;  // UTF-8
  int TrayNo;
  int Sort;
};
int ReqBody_PrinterRegist(ExStr* body, const char* userId, const char* societyNCD, const char* kaishaNCD,
                          const char* soshikiKbn, const char* cliName, const PrinterRegEntry* entries,
                          int count);  // UTL805120
int ReqBody_BatPrnList(ExStr* body, const char* userId, const char* jobId);  // UTL805210
int ReqBody_RsiPathRegist(ExStr* body, const char* userId, const char* tantoNCD, const char* prnReqID,
                          const char* filePath);  // UTL805220
int ReqBody_LogUpload(ExStr* body, const char* userId, const char* tantoNCD, const char* fileName,
                      const char* fileData);  // UTL805230
int ReqBody_RsiDownload(ExStr* body, const char* userId, const char* filePath,
                        const char* prnReqID);  // UTL805310
int ReqBody_PrintResult(ExStr* body, const char* userId, const char* tantoNCD, const char* prnReqID, int prnSts,
                        int prnPage);  // UTL805320
int ReqBody_PdfDownload(ExStr* body, const char* userId, const char* dlid);  // UTL805330
// "printid=<PrnReqID>&userid=<TantoNCD>", for the action "Batch.action".
int ReqBody_RsiMake(ExStr* body, const char* prnReqID, const char* tantoNCD);
