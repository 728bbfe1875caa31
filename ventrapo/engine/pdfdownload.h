// The PDF archive download: the front thread (slot 0) shows the bytes received and the result;
// the data thread (slot 1) runs the request in a sub-thread that saves the archive where the
// user chooses.
#pragma once

#include "threadslot.h"
#include "windows.h"

// Request result: the chosen file could not be written (its message says where it was to go).
#define PDFDL_WRITE_FAILED 101

// 0, -1 no thread, -2 no start signal.
int Make_ThreadPDFDownload(int slot);
void ThreadProc_PDFDownload(void* startWord);
int PDFDownloadMain(int slot);

int Make_ThreadPDFDownloadData(int slot);
void ThreadProc_PDFDownloadData(void* startWord);
int PDFDownloadDataMain(int slot);

void SubThread_DownloadPdf(SubThreadCtl* ctl);
int DownloadPdf(SubThreadCtl* ctl);
// The result screen's text for a failed run's result `code` into `message` (ERROR_MESSAGE_SIZE
// bytes): the table's message, and for an archive that could not be written, where it was to go.
void GetPdfDownloadMessage(char* message, int code);
// 0 chosen (the full path in `path`, MAX_PATH bytes), 1 cancelled or failed.
int SelectSaveZipFile(HWND owner, char* path, const char* proposedName);
