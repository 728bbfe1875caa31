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

#include "dispthread.h"
#include "listviewdata.h"
#include "panel_png.h"
#include "panel_text.h"
#include "pelboprn.h"
#include "platform.h"
#include "windows.h"
#include "winwindow.h"

namespace {

struct Sample {
  int mode;
  int now, max, subNow, subMax, step;
  const char* message;
};

const Sample kSamples[8] = {
    {1, 3, 8, 0, 0, 0, ""},
    {2, 0, 0, 0, 0, 0, "SOUMU-PC01"},
    {3, 0, 0, 0, 0, 0, "(  5120バイト受信)"},
    {4, 0, 0, 0, 0, 0, "一括印刷リストに指定されたプリンター「経理部 LBP-2」が見つかりません。\r\n印刷を中止しました。"},
    {5, 6, 10, 3, 10, 2, ""},
    {6, 0, 0, 0, 0, 99, ""},
    {7, 0, 0, 0, 0, 0, "(  20480バイト受信)"},
    {8, 0, 0, 0, 0, 0, "PDFファイルの受信が終わりました。"},
};

// Rows of the detail list as a batch print run with failed jobs would leave them.
void FillDetailList(Cpelboprn* ctl) {
  SYSTEMTIME t;
  memset(&t, 0, sizeof(t));
  t.wYear = 2024;
  t.wMonth = 4;
  t.wDay = 1;
  t.wHour = 10;
  t.wMinute = 15;
  struct {
    int code;
    const char* report;
  } rows[3] = {{178, "試算表"}, {176, "総勘定元帳"}, {175, "仕訳日記帳"}};
  for (auto& r : rows) {
    char row[2048];
    MakeErrorListRow(row, sizeof(row), r.code, "第一グループ", "山田商事", r.report, &t);
    SetListViewData(ctl->m_hWnd, 210, 1, row);
  }
  ctl->SetCtrlText(214, "一括印刷帳票数  12件　　　　確認事項  3件");
}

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
  void* p = nullptr;
  if (Cpelboprn::CreateInstance(nullptr, IID_Ipelboprn, &p) != S_OK) return 1;
  Cpelboprn* ctl = static_cast<Cpelboprn*>(static_cast<Ipelboprn*>(p));
  ctl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host, nullptr);
  // The display thread alone, in the batch print's first mode: no job's front thread changes
  // the screens meanwhile.
  ctl->m_GamenMode = 3;
  ctl->StartJob(0);
  ctl->ChangeGamenMode(3);
  for (int i = 0; i < 200 && g_MainThreadRunning == 0; ++i) Sleep(20);

  int rc = 0;
  for (const Sample& s : kSamples) {
    if (DispReq_ChangeGamen(s.mode) != 0) rc = 1;
    g_ProgressNow = s.now;
    g_ProgressMax = s.max;
    g_SubProgressNow = s.subNow;
    g_SubProgressMax = s.subMax;
    g_GamenStep = s.step;
    snprintf(g_DispMessage, sizeof(g_DispMessage), "%s", s.message);
    if (DispReq_Redraw(1) != 0) rc = 1;
    if (s.mode == 6) FillDetailList(ctl);
    plat::WindowInfo tree;
    plat::GetWindowTree(ctl->m_hWnd, &tree);
    std::cout << "mode " << s.mode << "\n" << pagehost::PanelText(tree);
    std::string error;
    const std::string file = out + "/mode" + std::to_string(s.mode) + ".png";
    if (!pagehost::WritePanelPng(ctl->m_hWnd, file, &error)) {
      std::cerr << error << "\n";
      rc = 1;
    }
  }
  ctl->Release();  // stops the display thread and destroys the panel
  DestroyWindow(host);
  std::string cleanup = std::string("rm -rf ") + root;
  if (system(cleanup.c_str()) != 0) rc = 1;
  return rc;
}
