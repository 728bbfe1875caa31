// The PDF archive download ("PDFDownload"): one request whose reply is either the zip archive,
// saved where the user chooses, or a short JSON error reply.
#include "pdfdownload.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "commdlg.h"
#include "debuglog.h"
#include "dispthread.h"
#include "errorcodes.h"
#include "errormessage.h"
#include "exstr.h"
#include "jobfront.h"
#include "recvbytes.h"
#include "reqform.h"
#include "sjistext.h"
#include "subthreaddata.h"
#include "svrrequestscope.h"
#include "threadstart.h"

namespace {

std::atomic<int> g_FrontSubThreadTimeOut;
std::atomic<int> g_DataSubThreadTimeOut;

const int kPollMs = FRONT_POLL_MS;
// A reply up to this size is the service's JSON answer; a longer one is the archive.
const int kJsonReplyMax = 256;

bool IsZipArchive(const char* data, int len) {
  // A local file header, or the end record of an archive without entries.
  return len >= 4 && data[0] == 'P' && data[1] == 'K' &&
         ((data[2] == 3 && data[3] == 4) || (data[2] == 5 && data[3] == 6));
}

// Where the archive was to go when it could not be written: the result screen names it. Written
// by the request's sub-thread before it ends, read by the front thread once the data thread has.
char g_PdfSaveFailedPath[MAX_PATH];

int SaveFailed(const char* path) {
  SjisCopyBounded(g_PdfSaveFailedPath, sizeof(g_PdfSaveFailedPath), path);
  return PDFDL_WRITE_FAILED;
}

// Writes the whole archive; a failed or short write leaves no partial file behind. The path is
// the dialog's, in the code page; the file calls name the file by its characters on disk.
int SaveArchive(const char* path, const char* data, int len) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DebugLog("PDFDownload ファイル作成エラー %s err=%lu", path, (unsigned long)GetLastError());
    return SaveFailed(path);
  }
  DWORD written = 0;
  bool ok = WriteFile(h, data, (DWORD)len, &written, NULL) && written == (DWORD)len;
  if (!CloseHandle(h)) ok = false;
  if (!ok) {
    DebugLog("PDFDownload ファイル書込エラー %s", path);
    DeleteFileA(path);
    return SaveFailed(path);
  }
  return 0;
}

int JudgeJsonReply(SvrRequest* rq) {
  int rc = SvrRequest_DecodeJson(rq, 1);
  if (rc == SVRREQ_JSON_NOMEM) return 23;
  if (rc != 0) return 21;
  const char* status = SvrRequest_Value(rq, "StatusCode");
  DebugLog("PDFDownload StatusCode=%s", status ? status : "");
  return SvrRequest_IntValue(rq, "StatusCode", -1) == 0 ? 0 : 110;
}

int SaveReply(SubThreadCtl* ctl, const InetSvrParam* EIP) {
  if (!IsZipArchive(EIP->RecvData, EIP->RecvLen)) {
    DebugLog("PDFDownload 受信データがZIPではありません %dByte", EIP->RecvLen);
    return ERR_PDF_DOWNLOAD;
  }
  int cancel = 0;
  SubThreadCtl_GetCancel(ctl, &cancel);
  if (cancel) return ERR_FILE_NOT_CHOSEN;
  char stamp[64];
  char text[64];
  GetNowTimeStamp(stamp, text);
  char proposed[MAX_PATH];
  snprintf(proposed, sizeof(proposed), "PDF%s.zip", stamp);
  char path[MAX_PATH];
  if (SelectSaveZipFile(NULL, path, proposed) != 0) return ERR_FILE_NOT_CHOSEN;
  return SaveArchive(path, EIP->RecvData, EIP->RecvLen);
}

}  // namespace

void GetPdfDownloadMessage(char* message, int code) {
  if (code != PDFDL_WRITE_FAILED) {
    SjisCopyBounded(message, ERROR_MESSAGE_SIZE, GetErrorMessage(code));
    return;
  }
  char detail[ERROR_MESSAGE_SIZE];
  SjisCopyBounded(detail, sizeof(detail), g_PdfSaveFailedPath);
  MakeErrorMessage(message, code, detail);
}

int SelectSaveZipFile(HWND owner, char* path, const char* proposedName) {
  char file[MAX_PATH];
  SjisCopyBounded(file, sizeof(file), proposedName);
  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof(ofn));
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = "zip files(*.zip)\0*.zip\0All Files(*.*)\0*.*\0\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = "ファイルの保存";
  ofn.lpstrDefExt = "zip";
  ofn.Flags = OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameA(&ofn)) return 1;
  memcpy(path, file, MAX_PATH);
  return 0;
}

int DownloadPdf(SubThreadCtl* ctl) {
  DebugLog("PDFDownload開始");
  // The request body, shared with the data thread (SubThreadData).
  const std::string& body = *SubThreadData_Of<std::string>(ctl);

  SvrRequest rq;
  SvrRequest_Init(&rq, ctl->OwnerSlot);
  SvrRequestScope scope{&rq};
  int result;
  if (SvrRequest_Post(&rq, ctl->OwnerSlot, body.c_str(), SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN,
                      nullptr) != 0) {
    result = -2;
  } else if (rq.EIP.Status_Code < 200 || rq.EIP.Status_Code >= 300) {
    result = 30;
  } else if (!SvrRequest_HasReply(&rq)) {
    result = -2;
  } else if (rq.EIP.RecvLen > kJsonReplyMax) {
    result = SaveReply(ctl, &rq.EIP);
  } else {
    result = JudgeJsonReply(&rq);
  }
  int ms = SvrRequest_Close(&rq);
  DebugLog("PDFDownload終了 %dms", ms);
  return result;
}

void SubThread_DownloadPdf(SubThreadCtl* ctl) { SubThread_BodyShared<std::string, DownloadPdf>(ctl); }

int PDFDownloadDataMain(int slot) {
  DebugLog("PDFDownload_Dataスレッド処理");
  DebugLog("PDFDownloadスレッド処理");
  ExStr body;
  int rc = ReqBody_PdfDownload(&body, g_ThreadSlots[slot].UserID, g_ThreadSlots[slot].DLID);
  if (rc != 0) {
    // A DLID that is not a number would stand unquoted in the object text: nothing is sent.
    g_ThreadSlots[slot].Result = rc == REQFORM_NOTNUMBER ? 173 : 23;
    return rc;
  }
  auto* request = new SubThreadData<std::string>;
  request->value = body.text;

  SubThreadCtl ctl;
  SubThreadCtl_Clear(&ctl);
  ctl.Proc = SubThread_DownloadPdf;
  ctl.TimeOut = g_DataSubThreadTimeOut;
  SjisCopyBounded(ctl.Name, sizeof(ctl.Name), "PDFDownload_data");
  ctl.OwnerSlot = slot;
  int run = SubThreadData_RunRecord(slot, &ctl, request);
  SubThreadData_Done(request, run);
  // A runner that timed out, ended the sub-thread by force or could not start it is the run's
  // failure, not a success.
  g_ThreadSlots[slot].Result = run == 0 ? ctl.Result.load() : run;
  return run;
}

void ThreadProc_PDFDownloadData(void* startWord) { ThreadProc_Worker<PDFDownloadDataMain>(startWord); }

int Make_ThreadPDFDownloadData(int slot) {
  return StartWorkerThread(slot, &g_DataSubThreadTimeOut, &ThreadProc_PDFDownloadData);
}

int PDFDownloadMain(int slot) {
  DebugLog("PDFDownloadスレッド処理");
  static const int kJobSlots[2] = {0, 1};
  int result = JobFront_Begin(slot, kJobSlots, 2);
  if (result != 0) return result;
  ThreadSlot_Reset(1);
  g_ThreadSlots[1].Result = 0;
  StartReceiveCount();
  int started = Make_ThreadPDFDownloadData(1);
  DebugLog("PDFデータダウンロードスレッド作成 %d", started);

  // Screen 7 and its stop button are already shown: the command laid them out once the job
  // start had reset the clicks. A reset here would wipe a stop clicked in the meantime; a redraw
  // that is waited for keeps it and still tells whether a display thread takes the requests.
  // When none does, the run ends without a result screen that nobody could close (71).
  DispReq_SetGamenMode(7);
  if (ShowNothingReceivedYet() != 0) result = 71;

  int dataResult;
  if (started == 0) {
    int stopped = FollowDataThreadBytes();
    if (stopped != 0) result = stopped;
    dataResult = g_ThreadSlots[1].Result;
  } else {
    // No data thread: nothing to wait for; the result screen says the run failed.
    dataResult = started;
  }
  ThreadSlot_Reset(1);
  DebugLog("PDFデータダウンロードスレッド終了");
  ShowFinalReceivedBytes();

  if (result != 0 || dataResult == 0) {
    JobFront_EndRun();
    return result;
  }

  // The data thread has ended: from here on the run only shows why it failed.
  JobFront_OnLastScreen();
  // Clicks are reset before the result screen shows its button: a quick click is never lost. A
  // stop clicked while the bytes arrived that this thread had not read yet outlives the reset
  // and ends the run here, as a stop does, without the result screen.
  if (DispReq_ClickReset() != 0) result = 71;
  if (DispReq_Clicked(1)) {
    JobFront_EndRun();
    return ERR_RECEIVE_CANCELLED;
  }
  char message[ERROR_MESSAGE_SIZE];
  GetPdfDownloadMessage(message, dataResult);
  WaitDispMessageFree();
  DispReq_SetMessage(message);
  // A stop clicked since the reset has nothing left to stop: the result screen's 閉じる, button 1
  // as well, never reads it.
  if (DispReq_ChangeGamen(8, DISPCLICK_KEEP_NONE) != 0) result = 70;
  DispReq_Redraw(0);

  for (;;) {
    // The next job command that has claimed the run takes the panel over: the run ends without
    // telling the page that it is over, which would read as the end of the new job.
    if (JobFront_Claimed()) return 99;
    int stop = 0;
    ThreadSlot_GetStopRequest(slot, &stop);
    if (stop) {
      result = 99;
      break;
    }
    // Nobody can click on a panel that was closed; the page has been told (ExecDone).
    if (!DispReq_DisplayThreadThere()) return result;
    if (DispReq_Clicked(1)) break;
    Sleep(kPollMs);
  }
  JobFront_EndRun();
  return result;
}

void ThreadProc_PDFDownload(void* startWord) {
  ThreadProc_Worker<PDFDownloadMain>(startWord);
  JobFront_Ended();
}

int Make_ThreadPDFDownload(int slot) {
  return StartWorkerThread(slot, &g_FrontSubThreadTimeOut, &ThreadProc_PDFDownload);
}
