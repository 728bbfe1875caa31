// The body of each request the control sends: its program identifier and its own keys, in the
// order the service reads them, on the one request form.
#include "reqform.h"

namespace {

// The quote characters the bodies pass to the form builders: SQ puts keys and texts in single
// quotes, DQ in double quotes.
const int SQ = '\'';
const int DQ = '"';

}  // namespace

int ReqBody_PrinterSurvey(ExStr* body, const char* userId, const char* societyNCD, const char* kaishaNCD,
                          const char* soshikiKbn) {
  // Each step runs only while r is 0, so the first failing builder's code (REQFORM_NOMEM or
  // REQFORM_NOTNUMBER) is returned and the rest of the body is not built.
  int r = ReqForm_Begin(body, userId, "UTL805110", SQ);
  if (r == 0) r = ReqForm_AddText(body, SQ, "SocietyNCD", societyNCD);
  if (r == 0) r = ReqForm_AddText(body, SQ, "KaishaNCD", kaishaNCD);
  // SoshikiKbn stands unquoted: a text such as "2" yields ,'SoshikiKbn':2, and any text that is
  // not an optional '-' and digits stops the body with REQFORM_NOTNUMBER.
  if (r == 0) r = ReqForm_AddIntText(body, SQ, "SoshikiKbn", soshikiKbn);
  if (r == 0) r = ReqForm_End(body, "}");
  return r;
}

int ReqBody_PrinterRegist(ExStr* body, const char* userId, const char* societyNCD, const char* kaishaNCD,
                          const char* soshikiKbn, const char* cliName, const PrinterRegEntry* entries,
                          int count) {
  // The whole object text in double quotes; the computer, printer and tray names are UTF-8.
  int r = ReqForm_Begin(body, userId, "UTL805120", DQ);
  if (r == 0) r = ReqForm_AddText(body, DQ, "SocietyNCD", societyNCD);
  if (r == 0) r = ReqForm_AddText(body, DQ, "KaishaNCD", kaishaNCD);
  if (r == 0) r = ReqForm_AddIntText(body, DQ, "SoshikiKbn", soshikiKbn);
  // With sjis 0 the computer name is escaped byte by byte as UTF-8.
  if (r == 0) r = ReqForm_AddTextEx(body, DQ, "CliName", DQ, cliName, 0);
  // ReqForm_AddRaw adds this text as it is, so the comma is written here; the first entry's "{"
  // then follows "[" with no separator.
  if (r == 0) r = ReqForm_AddRaw(body, ",\"PrinterData\":[");
  for (int i = 0; r == 0 && i < count; i++) {
    // From the second entry on, ReqForm_AddRaw puts a ',' before "{" because the body then ends in
    // "}"; a count of 0 leaves "PrinterData":[].
    r = ReqForm_AddRaw(body, "{");
    if (r == 0) r = ReqForm_AddTextEx(body, DQ, "PrnName", DQ, entries[i].PrnName, 0);
    if (r == 0) r = ReqForm_AddTextEx(body, DQ, "TrayName", DQ, entries[i].TrayName, 0);
    if (r == 0) r = ReqForm_AddInt(body, DQ, "TrayNo", entries[i].TrayNo);
    if (r == 0) r = ReqForm_AddInt(body, DQ, "Sort", entries[i].Sort);
    if (r == 0) r = ReqForm_AddRaw(body, "}");
  }
  if (r == 0) r = ReqForm_End(body, "]}");
  return r;
}

int ReqBody_BatPrnList(ExStr* body, const char* userId, const char* jobId) {
  int r = ReqForm_Begin(body, userId, "UTL805210", SQ);
  if (r == 0) r = ReqForm_AddIntText(body, SQ, "JobID", jobId);
  if (r == 0) r = ReqForm_End(body, "}");
  return r;
}

int ReqBody_RsiPathRegist(ExStr* body, const char* userId, const char* tantoNCD, const char* prnReqID,
                          const char* filePath) {
  int r = ReqForm_Begin(body, userId, "UTL805220", SQ);
  if (r == 0) r = ReqForm_AddText(body, SQ, "TantoNCD", tantoNCD);
  if (r == 0) r = ReqForm_AddText(body, SQ, "PrnReqID", prnReqID);
  if (r == 0) r = ReqForm_AddText(body, SQ, "FilePath", filePath);
  if (r == 0) r = ReqForm_End(body, "}");
  return r;
}

int ReqBody_LogUpload(ExStr* body, const char* userId, const char* tantoNCD, const char* fileName,
                      const char* fileData) {
  // The file data alone stands in double quotes; its Base64 '+' signs are escaped like any byte.
  int r = ReqForm_Begin(body, userId, "UTL805230", SQ);
  if (r == 0) r = ReqForm_AddText(body, SQ, "TantoNCD", tantoNCD);
  if (r == 0) r = ReqForm_AddText(body, SQ, "FileName", fileName);
  // The key stands in single quotes and the value in double quotes, and the value is still read as
  // Shift-JIS (sjis 1).
  if (r == 0) r = ReqForm_AddTextEx(body, SQ, "FileData", DQ, fileData, 1);
  if (r == 0) r = ReqForm_End(body, "}");
  return r;
}

int ReqBody_RsiDownload(ExStr* body, const char* userId, const char* filePath, const char* prnReqID) {
  int r = ReqForm_Begin(body, userId, "UTL805310", SQ);
  if (r == 0) r = ReqForm_AddText(body, SQ, "FilePath", filePath);
  if (r == 0) r = ReqForm_AddText(body, SQ, "PrnReqID", prnReqID);
  if (r == 0) r = ReqForm_End(body, " }");
  return r;
}

int ReqBody_PrintResult(ExStr* body, const char* userId, const char* tantoNCD, const char* prnReqID, int prnSts,
                        int prnPage) {
  int r = ReqForm_Begin(body, userId, "UTL805320", SQ);
  if (r == 0) r = ReqForm_AddText(body, SQ, "TantoNCD", tantoNCD);
  if (r == 0) r = ReqForm_AddText(body, SQ, "PrnReqID", prnReqID);
  if (r == 0) r = ReqForm_AddInt(body, SQ, "PrnSts", prnSts);
  if (r == 0) r = ReqForm_AddInt(body, SQ, "PrnPage", prnPage);
  if (r == 0) r = ReqForm_End(body, "}");
  return r;
}

// With userId "u" and dlid "42" the body is
// userid=u&param={'ProgID':'UTL805330','RequestVersion':'0100','DLID':42}&checksum= followed by
// the fixed checksum; a dlid of "4a" gives REQFORM_NOTNUMBER.
int ReqBody_PdfDownload(ExStr* body, const char* userId, const char* dlid) {
  int r = ReqForm_Begin(body, userId, "UTL805330", SQ);
  if (r == 0) r = ReqForm_AddIntText(body, SQ, "DLID", dlid);
  if (r == 0) r = ReqForm_End(body, "}");
  return r;
}

// A plain form with no param object and no checksum; both values are escaped with quote 0 before
// body is set, so a failed escape returns REQFORM_NOMEM before body is touched.
int ReqBody_RsiMake(ExStr* body, const char* prnReqID, const char* tantoNCD) {
  ExStr id, user;
  if (EscapeParamValue(&id, prnReqID, 0) == nullptr) return REQFORM_NOMEM;
  if (EscapeParamValue(&user, tantoNCD, 0) == nullptr) return REQFORM_NOMEM;
  if (body->Set("printid=") == nullptr) return REQFORM_NOMEM;
  if (body->Add(id.text) == nullptr || body->Add("&userid=") == nullptr || body->Add(user.text) == nullptr)
    return REQFORM_NOMEM;
  return 0;
}
