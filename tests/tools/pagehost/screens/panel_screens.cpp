// panel_screens OUTDIR: the status panel in each of its eight screen modes, as the display
// thread draws it with sample progress and messages, written to OUTDIR/mode1.png ...
// mode8.png; each panel's text rendering goes to standard output.
//
// Built as the control is, with code page 932 texts: so are the samples here.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>

#include "batprnlist.h"
#include "dispthread.h"
#include "errormessage.h"
#include "panel_png.h"
#include "panel_text.h"
#include "pelboprn.h"
#include "platform.h"
#include "sjistext.h"
#include "windows.h"
#include "winwindow.h"

namespace {

// A job of the sample run's list: its names, the code it ended with and how far it got.
struct SampleJob {
  const char* report;
  int errCode;
  bool made, loaded, printed;
};

// Twelve jobs at the end of a batch print run: nine printed, one that the list already marked
// as having nothing to print, one whose print file timed out, one that did not print.
const SampleJob kJobs[12] = {
    {"試算表", 178, false, false, false},      {"合計残高試算表", 0, true, true, true},
    {"総勘定元帳", 0, true, true, true},        {"補助元帳", 0, true, true, true},
    {"仕訳日記帳", 175, true, false, false},    {"現金出納帳", 0, true, true, true},
    {"預金出納帳", 0, true, true, true},        {"売掛金元帳", 0, true, true, true},
    {"買掛金元帳", 176, true, true, true},      {"損益計算書", 0, true, true, true},
    {"貸借対照表", 0, true, true, true},        {"月次推移表", 0, true, true, true},
};

// The job list as the stages leave it, for the result screen and the detail list.
void FillJobList() {
  BatPrnList_Reset();
  for (const SampleJob& s : kJobs) {
    BatPrnJob job;
    memset(&job, 0, sizeof(job));
    job.ErrCode = s.errCode;
    strcpy(job.GroupName, "第一グループ");
    strcpy(job.KaishaName, "山田商事");
    SjisCopyBounded(job.ReportName, sizeof(job.ReportName), s.report);
    job.DataMakeState = s.made ? BATPRN_STATE_DONE : BATPRN_STATE_WAIT;
    job.DataLoadState = s.loaded ? BATPRN_STATE_DONE : BATPRN_STATE_WAIT;
    job.PrintState = s.printed ? BATPRN_STATE_DONE : BATPRN_STATE_WAIT;
    job.ResSendState = BATPRN_STATE_DONE;
    if (s.errCode != 0) {
      job.ErrTime.wYear = 2024;
      job.ErrTime.wMonth = 4;
      job.ErrTime.wDay = 1;
      job.ErrTime.wHour = 10;
      job.ErrTime.wMinute = 15;
      job.ErrTime.wSecond = 42;
    }
    BatPrnList_Add(&job);
  }
}

// What each job's front thread writes into the display request block before the redraw that
// draws its screen, through the same calls.
void PrinterProgress() {  // 3 of 8 printers collected
  g_ProgressNow = 3;
  g_ProgressMax = 8;
}

void RegisteredElsewhere() { SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), "SOUMU-PC01"); }

void ListBytes() { DispReq_ShowReceivedBytes(5165); }

void ListAlreadyPrinted() {  // the list answered that its jobs were printed before
  char message[ERROR_MESSAGE_SIZE] = "";
  char detail[ERROR_MESSAGE_SIZE] = "";
  MakeErrorMessage(message, 130, detail);
  SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), message);
}

void RunEnded() {  // the counts of the list, the step that offers the details
  int all = 0, errors = 0, loaded = 0, printed = 0;
  FillJobList();
  BatPrnList_Stats(nullptr, &all, &errors, nullptr, nullptr, &loaded, &printed, nullptr);
  g_ProgressMax = all;
  g_ProgressNow = loaded;
  g_SubProgressMax = all;
  g_SubProgressNow = printed;
  g_GamenStep = errors == 0 ? 1 : 2;
}

void Details() {
  FillJobList();
  g_GamenStep = 99;
}

void PdfBytes() { DispReq_ShowReceivedBytes(48213); }

void PdfFailed() { SjisCopyBounded(g_DispMessage, sizeof(g_DispMessage), GetErrorMessage(110)); }

const struct {
  int mode;
  void (*prepare)();
} kSamples[8] = {
    {1, PrinterProgress}, {2, RegisteredElsewhere}, {3, ListBytes}, {4, ListAlreadyPrinted},
    {5, RunEnded},        {6, Details},             {7, PdfBytes},  {8, PdfFailed},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: panel_screens OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  // A private layer root: the control writes its log and settings there, not into the user's.
  char root[] = "/tmp/panel_screens.XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("VS_PLAT_ROOT", root, 1);
  plat::SetClockFactor(20);

  HWND host = CreateWindowExA(0, "Host", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                              nullptr, nullptr, nullptr, nullptr);
  int rc = 0;
  // Each mode in a panel of its own, as a command's first screen finds it: a window that
  // showed the batch print screen keeps its items at that screen's heights.
  for (const auto& s : kSamples) {
    void* p = nullptr;
    if (Cpelboprn::CreateInstance(nullptr, IID_Ipelboprn, &p) != S_OK) return 1;
    Cpelboprn* ctl = static_cast<Cpelboprn*>(static_cast<Ipelboprn*>(p));
    ctl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, nullptr);
    // The display thread alone: no job's front thread changes the screen meanwhile.
    ctl->StartJob(0);
    if (DispReq_ChangeGamen(s.mode, DISPCLICK_KEEP_ALL) != 0) rc = 1;
    s.prepare();
    if (DispReq_Redraw(1) != 0) rc = 1;
    plat::WindowInfo tree;
    plat::GetWindowTree(ctl->m_hWnd, &tree);
    std::cout << "mode " << s.mode << "\n" << pagehost::PanelText(tree);
    std::string error;
    const std::string file = out + "/mode" + std::to_string(s.mode) + ".png";
    if (!pagehost::WritePanelPng(ctl->m_hWnd, file, &error)) {
      std::cerr << error << "\n";
      rc = 1;
    }
    BatPrnList_Reset();
    ctl->Release();  // stops the display thread and destroys the panel
  }
  DestroyWindow(host);
  std::string cleanup = std::string("rm -rf ") + root;
  if (system(cleanup.c_str()) != 0) rc = 1;
  return rc;
}
