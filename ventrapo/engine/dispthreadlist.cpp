// The detail list of the batch print run: one row per failed job, with its message.
#include <stdio.h>
#include <string.h>

#include "../control/pelboprn.h"
#include "debuglog.h"
#include "dispthread.h"
#include "errormessage.h"
#include "listviewdata.h"
#include "time64text.h"

int MakeErrorListRow(char* row, size_t size, int errCode, const char* groupName,
                     const char* kaishaName, const char* reportName, const SYSTEMTIME* errTime) {
  char detail[ERROR_MESSAGE_SIZE];
  char message[ERROR_MESSAGE_SIZE];
  memset(detail, 0, sizeof(detail));
  memset(message, 0, sizeof(message));
  FormatSystemTime(errTime, detail);
  MakeErrorMessage(message, errCode, detail);
  // Names come from the server: the row is cut to its buffer rather than run past it.
  snprintf(row, size, "\"%s\",\"%s %s %s\",\"%s\"",
           errCode == 178 ? "警告　　　 " : "エラー　　 ", groupName, kaishaName, reportName,
           message);
  return 0;
}

void DrawErrorList(Cpelboprn* pThis) {
  HWND hWnd = pThis->m_hWnd;
  SetListViewData(hWnd, 210, 0, "0ステータス,0対象帳票,0内容");
  SetListViewData(hWnd, 210, 3, "200,300,100");
  int count = 0;
  int errors = 0;
  // The walk of the job list (under its lock) goes here once the job list exists: for each
  // record with job data, count it; for each with an ErrCode, MakeErrorListRow, append it
  // with SetListViewData mode 1, count it and log "エラーリスト ErrCode=%d [%s]".
  char text[256];
  snprintf(text, sizeof(text), "一括印刷帳票数  %d件　　　　確認事項  %d件", count, errors);
  pThis->SetCtrlText(214, text);
}
