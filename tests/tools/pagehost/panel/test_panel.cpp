// pagehost's status panel: the text rendering of known panel states, the click statement
// reaching the control's click members, snapshot pictures, and the panel in the pagehost
// binary (printed as it changes, clicked from a script and from the terminal).
#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "answers.h"
#include "dispthread.h"
#include "host.h"
#include "listviewdata.h"
#include "panel_model.h"
#include "panel_text.h"
#include "pelboprn.h"
#include "platform.h"
#include "screen_fixture.h"
#include "script.h"
#include "service.h"
#include "testsupport.h"
#include "windows.h"
#include "winwindow.h"

namespace {

using vstest::Sjis;

// A live control under a host window, as the screen tests have it.
class PanelTest : public screentest::ScreenTest {
 protected:
  std::string Text() {
    plat::WindowInfo tree;
    EXPECT_TRUE(plat::GetWindowTree(pagehost::FindPanel(), &tree));
    return pagehost::PanelText(tree);
  }
  // Runs page script lines in this process; returns the exit code.
  int Run(const std::string& script) {
    pagehost::Host page;
    pagehost::Answers answers(nullptr);
    std::ostringstream out;
    pagehost::Context ctx{page, answers, out};
    std::istringstream in(script);
    return pagehost::RunScript(in, ctx);
  }
};

TEST_F(PanelTest, TextShowsTitleTextsBarsAndButtonsInReadingOrder) {
  ctl->ChangeGamenMode(5);
  ctl->SetProgressBar(0, 50);
  ctl->SetProgressBar(1, 150);  // drawn full
  ctl->SetCtrlText(206, "( 1 / 2 )");
  ctl->ShowButton(1, 0, 1);
  ctl->ShowButton(2, 1, 0);
  ctl->ShowButton(3, 1, 1);
  EXPECT_EQ(Text(),
            "+-- status panel 600x320 --\n"
            "| [4 close] × (close button)\n"
            "| 一括印刷\n"
            "| 帳票ファイル作成\n"
            "| progress [###############...............] 50%\n"
            "| ( 1 / 2 )\n"
            "| 印刷\n"
            "| progress [##############################] 100%\n"
            "| ()\n"
            "| [2 button2] 詳細 (button) (disabled)\n"
            "| [3 button3] 閉じる (button)\n"
            "+--\n");
  for (int percent : {0, 100}) {
    ctl->SetProgressBar(0, percent);
    std::string bar = "] " + std::to_string(percent) + "%\n| ( 1 / 2 )";
    EXPECT_NE(Text().find(bar), std::string::npos) << percent;
  }
}

TEST_F(PanelTest, TextShowsTheListAndEachLineOfAText) {
  ctl->ChangeGamenMode(6);
  SetListViewData(ctl->m_hWnd, 210, 0, Sjis("0ステータス,0対象帳票").c_str());
  SetListViewData(ctl->m_hWnd, 210, 1, Sjis("\"エラー\",\"試算表\"").c_str());
  std::string text = Text();
  EXPECT_NE(text.find("| list: ステータス | 対象帳票\n|       エラー | 試算表\n|       (1 row)\n"),
            std::string::npos)
      << text;
  ctl->ChangeGamenMode(4);
  ctl->SetCtrlText(221, Sjis("一行目\r\n\r\n三行目").c_str());
  text = Text();
  EXPECT_NE(text.find("| 一括印刷リスト受信\n| 一行目\n| \n| 三行目\n| [1 button1] 閉じる"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("list:"), std::string::npos);  // hidden items are not shown
}

TEST_F(PanelTest, ClickStatementSetsTheClickMemberOfTheNamedButton) {
  ctl->ChangeGamenMode(2);  // buttons 2 and 3 shown, button 1 hidden
  struct Case {
    const char* word;
    std::atomic<int>* member;
  } cases[] = {{"2", &ctl->m_Button2Click}, {"button3", &ctl->m_Button3Click}, {"207", &ctl->m_CloseClick}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.word);
    ctl->ClearClickFlags();
    EXPECT_EQ(Run(std::string("click ") + c.word + "\n"), 0);
    EXPECT_EQ(c.member->load(), 1);
    EXPECT_EQ(ctl->m_Button1Click + ctl->m_Button2Click + ctl->m_Button3Click + ctl->m_CloseClick, 1);
  }
  ctl->ClearClickFlags();
  EXPECT_EQ(Run("click button1\n"), 1);  // hidden: nothing is delivered
  EXPECT_EQ(Run("click 5\n"), 1);
  EXPECT_EQ(Run("click\n"), 1);
  EXPECT_EQ(ctl->m_Button1Click, 0);
  ctl->ChangeGamenMode(1);
  EXPECT_EQ(Run("click BUTTON1\n"), 0);
  EXPECT_EQ(ctl->m_Button1Click, 1);
}

TEST_F(PanelTest, SnapshotDrawsThePanelAtItsPixelSize) {
  ctl->ChangeGamenMode(5);
  ctl->SetProgressBar(0, 50);
  const std::string file = dir.path() + "/panel.png";
  ASSERT_EQ(Run("snapshot " + file + "\n"), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  RECT client;
  GetClientRect(ctl->m_hWnd, &client);
  EXPECT_EQ(cairo_image_surface_get_width(png), client.right);
  EXPECT_EQ(cairo_image_surface_get_height(png), client.bottom);
  auto pixel = [&](int x, int y) {
    const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  };
  // The fill lies on its track (the track is raised above it in the window order), half way.
  RECT track, fill;
  GetWindowRect(GetDlgItem(ctl->m_hWnd, 213), &track);
  GetWindowRect(GetDlgItem(ctl->m_hWnd, 212), &fill);
  const int mid = (track.top + track.bottom) / 2;
  EXPECT_EQ(pixel(fill.left + 3, mid), 0x009696u);             // teal fill
  EXPECT_EQ(pixel(fill.right + 3, mid), 0x323232u);            // dark track beyond it
  EXPECT_EQ(pixel(client.right / 2, client.bottom - 2), 0x5A8282u);  // footer of the background
  // The round close button leaves its corners to the title band under it.
  RECT close;
  GetWindowRect(GetDlgItem(ctl->m_hWnd, 207), &close);
  EXPECT_EQ(pixel(close.left, close.top), 0x008080u);
  EXPECT_EQ(pixel(close.right - 1, close.top), 0x008080u);
  cairo_surface_destroy(png);

  EXPECT_EQ(Run("snapshot " + dir.path() + "/missing/panel.png\n"), 1);
  DestroyWindow(ctl->m_hWnd);
  EXPECT_EQ(Run("snapshot " + file + "\n"), 1);  // no panel any more
}

// screen MODE knows each mode's layout from the others, also those that differ by their title
// alone (3 and 7, 4 and 8) or by title and buttons (2 and 4); an empty layout is none of them.
TEST_F(PanelTest, ScreenStatementKnowsEachModeByItsLayout) {
  for (int mode = 1; mode <= 9; ++mode) {
    ctl->ChangeGamenMode(mode);
    for (int asked = 1; asked <= 8; ++asked) {
      EXPECT_EQ(Run("screen " + std::to_string(asked) + " 0\n"), asked == mode ? 0 : 1)
          << "laid out " << mode << ", asked " << asked;
    }
  }
  ctl->ChangeGamenMode(4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run("screen 3 500\n"), 1);
  EXPECT_EQ(Run("screen 9\n"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 1: screen: the panel still shows screen 4 after 500 ms"), std::string::npos) << err;
  EXPECT_NE(err.find("line 1: screen: MODE is a screen mode 1-8, not '9'"), std::string::npos) << err;
}

// A snapshot right after a click shows the screen the click led to as the display thread drew
// it: the run's details button brings the detail screen at one poll and its list at a later one.
TEST_F(PanelTest, SnapshotAfterAClickShowsTheScreenItLedTo) {
  ctl->m_GamenMode = 5;
  ctl->StartJob(0);
  ctl->ChangeGamenMode(5);
  ASSERT_TRUE(WaitFor([] { return g_MainThreadRunning == 1; }));
  g_GamenStep = 2;
  ASSERT_EQ(DispReq_Redraw(1), 0);  // the run's end: the details button is live
  // The run's worker on the details click, as a batch print has it.
  std::thread worker([] {
    if (!vstest::WaitUntil([] { return g_Button2Click == 1; })) return;
    DispReq_ClickReset();
    DispReq_ChangeGamen(6, DISPCLICK_KEEP_ALL);
    g_GamenStep = 99;
    DispReq_Redraw(0);
  });
  const std::string file = dir.path() + "/details.png";
  // The limit (this test's clock) only ends a wait that would hang: under load the display thread
  // may change and draw the screen between two looks, and the drawing is then told by its later
  // repaints, seconds of the layer's clock apart.
  EXPECT_EQ(Run("click button2\nsnapshot " + file + " 600000\n"), 0);
  worker.join();
  // The picture carries the text rendering of the moment it shows.
  const std::string png = vstest::ReadFile(file);
  EXPECT_NE(png.find("| 一括印刷詳細\n"), std::string::npos) << png.size();
  EXPECT_NE(png.find("| list: ステータス | 対象帳票 | 内容\n"), std::string::npos);
  cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
  EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);

  // A click that leads to no other screen: the snapshot says so at its limit, and writes nothing.
  std::remove(file.c_str());
  EXPECT_EQ(Run("click button1\nsnapshot " + file + " 1000\n"), 1);
  EXPECT_FALSE(vstest::Exists(file));
  // Another statement between them: the panel as it is, at once.
  EXPECT_EQ(Run("click button1\nanswer ok\nsnapshot " + file + "\n"), 0);
}

// The pagehost binary: the panel on standard error as it changes, a script's click and a
// person's typed click ending a job's display thread.
class PanelHostTest : public ::testing::Test {
 protected:
  std::string bin = std::getenv("VS_TEST_BIN_DIR") ? std::getenv("VS_TEST_BIN_DIR") : ".";
  vstest::TempDir dir;
  int Run(const std::string& script, const std::string& typed, const std::string& options, std::string* err) {
    vstest::WriteFile(dir.path() + "/page.txt", "register " + bin + "/ventrapo/control/libventrapo.so user\n" + script);
    vstest::WriteFile(dir.path() + "/typed.txt", typed);
    const std::string cmd = "VS_PLAT_ROOT=" + dir.path() + "/root VS_PLAT_CLOCK_FACTOR=" +
                            std::to_string(int(vstest::kThreadClockFactor)) + " " + bin +
                            "/tools/pagehost/pagehost " + options + " " + dir.path() + "/page.txt < " +
                            dir.path() + "/typed.txt > " + dir.path() + "/out.txt 2> " + dir.path() + "/err.txt";
    int status = std::system(cmd.c_str());
    *err = vstest::ReadFile(dir.path() + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// A list that brings nothing shows its result screen 4 after the list screen 3, whose stop
// button lies where screen 4 has its close button: the page waits for screen 4, then clicks
// button 1, and the run ends through that close button, not through a stop.
TEST_F(PanelHostTest, PageWaitsForTheListResultScreenBeforeItClicks) {
  const std::string page = "create Ventrapo.pelboprn\nput WorkFolder \"" + dir.path() + "/work/\"\n";
  auto params = [](int port) {
    return "param ComServer http://127.0.0.1:" + std::to_string(port) +
           "/Ruvix/print/\nparam UserID u1\nparam JobID 1\n";
  };
  std::string err;
  {  // the list is held: the screen stays 3 while the page waits for 4, until the list comes
    servicesim::ServiceSim sim(servicesim::ParseScenario(
        R"({"replies": [{"match": {"prog": "UTL805210"}, "hold": true}]})", ""));
    std::atomic<int> code{-2};
    std::thread host([&] {
      // The limits (pagehost's clock) only end a page that would hang.
      code = Run(params(sim.port()) + page + "put Command ExecBatPrint\nscreen 4 600000\nclick button1\n"
                 "wait ExecDone 1 600000\n", "", "-v", &err);
    });
    const bool held = vstest::WaitUntil([&] { return sim.HeldCount() == 1 || code != -2; });
    sim.ReleaseHeld();
    host.join();
    ASSERT_TRUE(held);
    ASSERT_EQ(code, 0) << err;
  }
  // The run's debug log, echoed by -v (the release takes the file away with the log archive).
  EXPECT_NE(err.find("log: "), std::string::npos) << err;
  EXPECT_NE(err.find("閉じるボタンをクリック"), std::string::npos) << "not closed on screen 4: " << err;
  {  // no list yet: the wait gives up naming the screen shown
    servicesim::ServiceSim sim(servicesim::ParseScenario(
        R"({"replies": [{"match": {"prog": "UTL805210"}, "hold": true}]})", ""));
    EXPECT_EQ(Run(params(sim.port()) + page + "put Command ExecBatPrint\nscreen 4 1000\n", "", "", &err), 1);
    EXPECT_NE(err.find("screen: the panel still shows screen 3 after 1000 ms"), std::string::npos) << err;
  }
}

TEST_F(PanelHostTest, ScriptAndPersonClickTheCloseButton) {
  const std::string job = "create Ventrapo.pelboprn\nput Command PDFDownload\n";
  std::string err;
  ASSERT_EQ(Run(job + "click close\nwait ExecDone 1 600000\n", "", "", &err), 0) << err;
  EXPECT_NE(err.find("| プリンター情報収集\n"), std::string::npos) << err;  // first screen
  EXPECT_NE(err.find("| PDFファイル受信\n| PDFファイルを受信中\n| busy animation (playing)\n"), std::string::npos)
      << err;
  ASSERT_EQ(Run(job + "wait ExecDone 1 600000\n", "4\n", "-i", &err), 0) << err;
  EXPECT_NE(err.find("clicked close"), std::string::npos) << err;
  // Nobody clicks: the job's display thread keeps running until the limit.
  EXPECT_EQ(Run(job + "wait ExecDone 1 2000\n", "", "", &err), 1);
}

}  // namespace
