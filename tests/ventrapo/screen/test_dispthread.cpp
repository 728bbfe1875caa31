// The display thread and the commands: requests taken, clicks turned into flags, the ways the
// thread ends, stopping a slot that never ends, and each command's effect.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "holdpoint.h"
#include "jobfront.h"
#include "logtext.h"
#include "scenario.h"
#include "screen_fixture.h"
#include "service.h"
#include "testhold.h"
#include "userhook.h"

namespace {

using screentest::ScreenTest;
using screentest::Sjis;

void Command(Cpelboprn* c, const char16_t* text) {
  BSTR b = SysAllocString(text);
  EXPECT_EQ(c->put_Command(b), S_OK);
  SysFreeString(b);
}

TEST_F(ScreenTest, JobCommandStartsTheDisplayThreadInItsFirstMode) {
  servicesim::ServiceSim sim(servicesim::ParseScenario("{}", ""));  // an empty list
  std::string url = "http://127.0.0.1:" + std::to_string(sim.port()) + "/Ruvix/print/";
  BSTR b = SysAllocString(std::u16string(url.begin(), url.end()).c_str());
  ctl->put_ComServer(b);
  SysFreeString(b);
  Command(ctl, u"execbatprint");  // compared without regard to case
  EXPECT_EQ(ctl->m_JobKind, 2);
  EXPECT_EQ(ctl->m_GamenMode, 3);
  ASSERT_TRUE(WaitFor([] { return g_MainThreadRunning == 1; }));
  // Screen 3, or already the list's result (screen 4, under the same title) of the empty list.
  EXPECT_TRUE(g_GamenMode == 3 || g_GamenMode == 4) << g_GamenMode;
  EXPECT_EQ(Text(202), Sjis("一括印刷リスト受信"));
  // The run waits on its list screen for a click: a second job command is taken there, and the
  // new run gets a display thread of its own (the first one stops), which shows it to its own
  // list result.
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 4; }));
  HANDLE first = g_ThreadSlots[0].hThread;
  HANDLE firstDisplay = g_MainThreadHandle;
  Command(ctl, u"ExecBatPrint");
  EXPECT_EQ(ctl->m_MainThreadError, 0);
  EXPECT_NE(g_MainThreadHandle.load(), firstDisplay);
  EXPECT_TRUE(WaitFor([first] { return g_ThreadSlots[0].hThread.load() != first && g_GamenMode == 4; }))
      << "screen " << g_GamenMode;
  EXPECT_EQ(g_MainThreadRunning, 1);
  EXPECT_EQ(ctl->m_ExecDone, 0);
}

TEST_F(ScreenTest, RequestsAreTakenAndClicksBecomeFlags) {
  // The display thread alone: no job's front thread writes the block meanwhile.
  ctl->m_GamenMode = 3;
  ctl->StartJob(0);
  ctl->ChangeGamenMode(3);
  ASSERT_TRUE(WaitFor([] { return g_MainThreadRunning == 1; }));
  EXPECT_EQ(DispReq_ChangeGamen(5, DISPCLICK_KEEP_ALL), 0);
  EXPECT_TRUE(Info(215).visible);
  g_ProgressNow = 1;
  g_ProgressMax = 2;
  g_SubProgressNow = 3;
  g_SubProgressMax = 0;
  g_GamenStep = 2;
  EXPECT_EQ(DispReq_Redraw(1), 0);
  EXPECT_EQ(Info(212).rect.right - Info(212).rect.left, 200);
  EXPECT_EQ(Info(218).rect.right - Info(218).rect.left, 0);  // no total: 0 %
  EXPECT_EQ(Text(206), "( 1 / 2 )");
  EXPECT_FALSE(Info(201).visible);
  EXPECT_TRUE(Info(222).enabled);
  EXPECT_FALSE(Info(223).enabled);
  EXPECT_EQ(Text(234), Sjis("確認事項が発生しているため、詳細ボタンを押して、確認してください。"));

  ASSERT_TRUE(plat::ClickButton(Item(222)));
  ASSERT_TRUE(WaitFor([] { return g_Button2Click == DISPCLICK_TAKEN; }))
      << "display thread " << g_MainThreadHandle.load() << " running " << g_MainThreadRunning << " stop "
      << g_MainStopReq << " end " << g_WorkerDone << " ExecDone " << ctl->m_ExecDone << " click "
      << ctl->m_Button2Click;
  // A mode change that carries the click keeps it: the click member brings it back at the next poll.
  EXPECT_EQ(DispReq_ChangeGamen(6, DISPCLICK_KEEP_ALL), 0);
  ASSERT_TRUE(WaitFor([] { return g_Button2Click == DISPCLICK_TAKEN; }));
  // A click reset keeps a click that no front thread has read, and forgets one that was read.
  EXPECT_EQ(DispReq_ClickReset(), 0);
  EXPECT_EQ(g_Button2Click, DISPCLICK_TAKEN);
  EXPECT_TRUE(DispReq_Clicked(2));
  EXPECT_EQ(g_Button2Click, DISPCLICK_READ);
  EXPECT_TRUE(DispReq_Clicked(2));  // read, it is still there for its reader
  EXPECT_EQ(DispReq_ClickReset(), 0);
  EXPECT_EQ(ctl->m_Button2Click, 0);
  EXPECT_EQ(g_Button2Click, 0);
  EXPECT_FALSE(DispReq_Clicked(2));

  g_GamenStep = 0;
  EXPECT_EQ(DispReq_Redraw(1), 0);  // mode 6 at step 0 draws nothing
  EXPECT_EQ(Text(214), Sjis("一括印刷帳票数  0件　　　　確認事項  0件"));
  g_GamenStep = 99;
  EXPECT_EQ(DispReq_Redraw(1), 0);
  EXPECT_EQ(g_GamenStep, 0);
  plat::WindowInfo list = Info(210);
  ASSERT_EQ(list.listView.columns.size(), 3u);
  EXPECT_EQ(list.listView.columns[1].title, Sjis("対象帳票"));
}

TEST_F(ScreenTest, TheThreadEndsByWorkerDoneCloseClickOrStopRequest) {
  struct Case {
    const char* how;
    std::function<void(Cpelboprn*)> end;
    int execDone;
  } cases[] = {
      {"worker done", [](Cpelboprn*) { g_WorkerDone = 1; }, 1},
      {"close click", [](Cpelboprn* c) { plat::ClickButton(GetDlgItem(c->m_hWnd, 207)); }, 1},
      {"GamenMode put", [](Cpelboprn* c) { c->put_GamenMode(0); }, 0},
  };
  // The download's request is held while the display thread shows screen 7 and is ended.
  servicesim::ServiceSim sim(servicesim::ParseScenario(R"({"replies":[{"match":{"prog":"UTL805330"},"hold":true}]})", ""));
  Put(&Cpelboprn::put_ComServer, "http://127.0.0.1:" + std::to_string(sim.port()) + "/Ruvix/print/");
  Put(&Cpelboprn::put_DLID, "12");
  for (auto& c : cases) {
    SCOPED_TRACE(c.how);
    ctl->m_ExecDone = 0;
    g_ThreadSlots[0].Status = 0;  // the earlier case's front thread has ended (below)
    Command(ctl, u"PDFDownload");
    ASSERT_TRUE(WaitFor([&sim] { return g_MainThreadRunning == 1 && sim.HeldCount() == 1; }));
    EXPECT_EQ(g_GamenMode, 7);
    c.end(ctl);
    ASSERT_TRUE(WaitFor([] { return g_MainThreadHandle.load() == nullptr; }));
    EXPECT_EQ(ctl->m_ExecDone, c.execDone);
    // The download itself goes on without a screen and ends on its result screen (the service
    // refuses it); its front thread ends on its slot's stop request, as at the control's release.
    sim.ReleaseHeld();
    g_ThreadSlots[0].StopRequest = 1;
    ASSERT_TRUE(WaitFor([] { return g_ThreadSlots[0].Status == 4; }));
  }
  // With no display thread a waited request fails with the screen errors.
  EXPECT_EQ(DispReq_ChangeGamen(4, DISPCLICK_KEEP_ALL), 70);
  EXPECT_EQ(DispReq_ClickReset(), 71);
}

// A job command while an earlier job works is refused and logged, here on the inventory's
// re-registration question (nothing is registered yet). On a job's last screen (the inventory's
// outcome, the PDF download's result screen) the earlier job gives way to it without ending
// the run for the page: the panel and ExecDone are the new job's.
TEST_F(ScreenTest, AJobCommandEndsAnEarlierJobOnlyOnItsLastScreen) {
  // No report engine is registered: the inventory's outcome is code 99; the PDF request gets the
  // service's refusal, the list is empty.
  servicesim::ServiceSim sim(servicesim::ParseScenario(R"({"survey": {"PrinterCount": "2", "CliName": "PC-OLD"}})", ""));
  Put(&Cpelboprn::put_ComServer, "http://127.0.0.1:" + std::to_string(sim.port()) + "/Ruvix/print/");
  Put(&Cpelboprn::put_UserID, "u1");
  Put(&Cpelboprn::put_SoshikiKbn, "2");
  Put(&Cpelboprn::put_JobID, "77");
  Put(&Cpelboprn::put_DLID, "12");
  Put(&Cpelboprn::put_WorkFolder, dir.path() + "/");
  auto log = [this] { return vstest::ReadDebugLogUtf8(dir.path() + "/"); };

  Command(ctl, u"EnumPrinter");
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 2; }));
  Command(ctl, u"PDFDownload");
  EXPECT_EQ(vstest::CountLines(log(), "実行中のジョブがあるためコマンドを受け付けません PDFDownload"), 1);
  EXPECT_EQ(ctl->m_JobKind, 1);
  EXPECT_EQ(g_GamenMode, 2);
  EXPECT_EQ(sim.Requests().size(), 1u);  // the survey alone

  // Yes: the outcome, waiting for its close button.
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(222));
    return g_GamenMode != 2;
  }));
  ASSERT_TRUE(WaitFor([] { return g_GamenStep == 1 && g_DispReq_Redraw == 0; }));
  EXPECT_EQ(std::string(g_DispMessage), Sjis("エラーが発生しました コード=99"));
  Command(ctl, u"PDFDownload");
  EXPECT_EQ(ctl->m_JobKind, 3);
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; })) << log();
  EXPECT_EQ(ctl->m_ExecDone, 0);

  Command(ctl, u"ExecBatPrint");
  EXPECT_EQ(ctl->m_JobKind, 2);
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 4; })) << log();
  EXPECT_EQ(ctl->m_ExecDone, 0);
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
  EXPECT_EQ(vstest::CountLines(log(), "実行中のジョブがあるためコマンドを受け付けません"), 1);
}

// ExecDone speaks for the job of the last command taken: a 1 that the end of an earlier job set
// and the page has not written over since is taken back by the next job command. A value the
// page wrote itself stays, as before any command.
TEST_F(ScreenTest, AJobCommandTakesBackTheEarlierJobsExecDone) {
  // No service: each download fails and waits on its result screen.
  Command(ctl, u"PDFDownload");
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; }));
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
  Command(ctl, u"PDFDownload");
  EXPECT_EQ(ctl->m_ExecDone, 0);
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; }));
  ctl->put_ExecDone(5);
  Command(ctl, u"PDFDownload");  // taken on the last screen
  EXPECT_EQ(ctl->m_ExecDone, 5);
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8 && g_MainThreadRunning == 1; }));
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
}

// The end flag that the last run left in the request block does not make the next job look
// like one whose panel was closed, even before its display thread (held as it begins) has
// cleared the block: a second job command meanwhile is refused as during any working job.
TEST_F(ScreenTest, TheLastRunsEndFlagDoesNotReachTheNextJob) {
  g_WorkerDone = 1;  // as a run that ended leaves it
  std::atomic<bool> secondCommand{false};
  HoldPoint hold(TESTHOLD_DISP_START, nullptr, [&secondCommand] { return secondCommand.load(); });
  Command(ctl, u"PDFDownload");  // its display thread does not begin within the start's wait
  ASSERT_TRUE(hold.WaitHeld());
  Command(ctl, u"PDFDownload");
  secondCommand = true;
  EXPECT_EQ(ctl->m_MainThreadError, 0);
  EXPECT_EQ(JobFront_Current(), 1);
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8 && g_MainThreadRunning == 1; }));
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
}

// A display thread that begins late (held as it begins until the job's front thread has written
// its outcome) clears nothing: the inventory's outcome that the front thread asked for meanwhile
// (without the page's settings, an error) is drawn once it runs, and its close button ends the run.
TEST_F(ScreenTest, ADisplayThreadThatBeginsLateWipesNothingTheJobAsked) {
  {
    HoldPoint hold(TESTHOLD_DISP_START, nullptr,
                   [] { return g_GamenStep == 1 && g_DispReq_Redraw != DISPREQ_NONE; });
    Command(ctl, u"EnumPrinter");
    ASSERT_TRUE(hold.WaitHeld());
    ASSERT_TRUE(WaitFor([&hold] { return hold.Passed(); }));
  }
  ASSERT_TRUE(WaitFor([this] { return Text(206).find(Sjis("エラーが発生しました コード=")) != std::string::npos; }))
      << Text(206);
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
}

// Holds the display thread inside a pass: the first text that it sets on the held item after
// Arm() stays in that item's window procedure until Release(). The pass has read what it shows
// by then; the item's text is set once it is let go.
class PassHold {
 public:
  void Attach(HWND item) {
    item_ = item;
    self_ = this;
    SetWindowLongPtrA(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  }
  void Arm() {
    std::lock_guard<std::mutex> g(m_);
    armed_ = true;
  }
  // The display thread is inside its pass, holding the window model's lock: until Release, the
  // caller touches no window.
  bool WaitInside() {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::seconds(60), [this] { return inside_; });
  }
  void Release() {
    std::lock_guard<std::mutex> g(m_);
    released_ = true;
    cv_.notify_all();
  }
  ~PassHold() {
    Release();
    if (item_) SetWindowLongPtrA(item_, GWLP_WNDPROC, 0);
    self_ = nullptr;
  }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PassHold* h = self_;
    if (msg == WM_SETTEXT && h) {
      std::unique_lock<std::mutex> g(h->m_);
      if (h->armed_) {
        h->armed_ = false;
        h->inside_ = true;
        h->cv_.notify_all();
        h->cv_.wait(g, [h] { return h->released_; });
      }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  static inline std::atomic<PassHold*> self_{nullptr};
  HWND item_ = nullptr;
  std::mutex m_;
  std::condition_variable cv_;
  bool armed_ = false, inside_ = false, released_ = false;
};

// A request raised while the display thread carries out the last one is carried out after it,
// also when the run ends meanwhile: the display thread leaves only once it has drawn what was
// asked before the end, and a waited request hears back only from a pass that read its values.
TEST_F(ScreenTest, ARequestRaisedWhileTheDisplayThreadDrawsIsDrawnAfterIt) {
  const std::string title8 = Sjis("PDFファイル受信");
  struct Case {
    const char* name;
    bool change;  // a mode change held in its layout, else a redraw of the question held in its draw
    bool runEnds;
  } cases[] = {{"redraw", false, false}, {"redraw, then the run's end", false, true},
               {"mode change", true, false}, {"mode change, then the run's end", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ctl->m_GamenMode = 3;
    ctl->StartJob(0);
    ctl->ChangeGamenMode(3);
    ASSERT_TRUE(WaitFor([] { return g_MainThreadRunning == 1; }));
    ASSERT_EQ(DispReq_ChangeGamen(2, DISPCLICK_KEEP_ALL), 0);

    PassHold hold;
    hold.Attach(Item(c.change ? 202 : 221));
    hold.Arm();
    if (c.change) {
      g_DispReq_GamenMode = 4;
      g_DispReq_Change = DISPREQ_RAISED;
    } else {
      snprintf(g_DispMessage, sizeof g_DispMessage, "PC-A");
      DispReq_Redraw(0);
    }
    ASSERT_TRUE(hold.WaitInside());
    // The next request, raised while the pass is held.
    if (c.change) {
      g_DispReq_GamenMode = 8;
      g_DispReq_Change = DISPREQ_RAISED;
    } else {
      snprintf(g_DispMessage, sizeof g_DispMessage, "PC-B");
      DispReq_Redraw(0);
    }
    std::string seenByWaiter;
    int waited = -1;
    std::thread waiter;
    if (c.runEnds) {
      g_WorkerDone = 1;
    } else if (!c.change) {
      waiter = std::thread([&] {
        waited = DispReq_Redraw(1);
        seenByWaiter = Text(221);
      });
    }
    hold.Release();
    if (waiter.joinable()) waiter.join();

    auto shown = [&] {
      return c.change ? Text(202) == title8 && g_GamenMode == 8
                      : Text(221).find("PC-B") != std::string::npos;
    };
    if (c.runEnds) {
      ASSERT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1; }));
      EXPECT_TRUE(shown()) << Text(202) << " / " << Text(221);
    } else {
      EXPECT_TRUE(WaitFor(shown)) << Text(202) << " / " << Text(221);
      EXPECT_TRUE(WaitFor([] { return g_DispReq_Change == 0 && g_DispReq_Redraw == 0; }));
    }
    if (!c.change && !c.runEnds) {
      EXPECT_EQ(waited, 0);
      EXPECT_NE(seenByWaiter.find("PC-B"), std::string::npos) << seenByWaiter;
    }
  }
}

// Every screen sets, for each button it shows, whether it can be pressed, from its own state: a
// button that an earlier screen disabled (the result screen disables 詳細 or 閉じる) can be
// pressed on each screen that shows it later, and a press there becomes the front threads' flag.
TEST_F(ScreenTest, EachScreenSetsTheButtonsItShows) {
  ctl->m_GamenMode = 3;
  ctl->StartJob(0);
  ASSERT_TRUE(WaitFor([] { return g_MainThreadRunning == 1; }));
  // The screens as the front threads reach them, each after a result screen where it can follow
  // one in the same window.
  auto result = [](int step) {
    EXPECT_EQ(DispReq_ChangeGamen(5, DISPCLICK_KEEP_ALL), 0);
    g_GamenStep = step;
    EXPECT_EQ(DispReq_Redraw(1), 0);
  };
  auto change = [](int mode, int step) {
    EXPECT_EQ(DispReq_ChangeGamen(mode, DISPCLICK_KEEP_ALL), 0);
    g_GamenStep = step;
    EXPECT_EQ(DispReq_Redraw(1), 0);
  };
  const struct {
    const char* name;
    std::function<void()> reach;
  } from[] = {
      {"batch result", [&] { result(1); }},
      {"batch result with failed jobs", [&] { result(2); }},
      {"detail list", [&] {
         result(2);
         change(6, 99);
       }},
      {"list result", [&] {
         result(2);
         change(4, 0);
       }},
      {"PDF result", [&] {
         result(2);
         change(8, 0);
       }},
      {"inventory outcome", [&] {
         result(1);
         change(1, 1);
       }},
  };
  // The screens that can follow, with the buttons each offers: the question and the detail list
  // by a front thread's request, each job's first screen as its command lays it out.
  const struct {
    const char* name;
    std::function<void()> show;
    std::vector<int> buttons;
  } to[] = {
      {"question", [&] { change(2, 0); }, {222, 223}},
      {"detail list", [&] { change(6, 99); }, {201}},
      {"inventory's first screen", [this] { ctl->ChangeGamenMode(1); }, {201}},
      {"batch print's first screen", [this] { ctl->ChangeGamenMode(3); }, {201}},
      {"PDF download's first screen", [this] { ctl->ChangeGamenMode(7); }, {201}},
  };
  for (const auto& f : from) {
    for (const auto& t : to) {
      SCOPED_TRACE(std::string(f.name) + " -> " + t.name);
      f.reach();
      t.show();
      for (int id : t.buttons) {
        const int button = id == 201 ? 1 : id == 222 ? 2 : 3;
        EXPECT_TRUE(Info(id).visible) << id;
        EXPECT_TRUE(Info(id).enabled) << id;
        ASSERT_TRUE(plat::ClickButton(Item(id))) << id;
        EXPECT_TRUE(WaitFor([button] { return DispReq_Clicked(button); })) << id;
        EXPECT_EQ(DispReq_ClickReset(), 0);
      }
    }
  }
}

// A click reset that the display thread carries out just after a stop and the close button were
// clicked (held between its read of the close button and its requests) throws neither away: the
// front thread that asked for the reset finds the stop once it returns, and the close button
// ends the display thread at its next poll with ExecDone.
TEST_F(ScreenTest, AClickResetNeverThrowsAwayAStopOrTheCloseButton) {
  ctl->m_GamenMode = 3;
  ctl->StartJob(0);
  ASSERT_TRUE(WaitFor([] { return g_MainThreadRunning == 1; }));
  {
    HoldPoint hold(TESTHOLD_DISP_END_READ);
    ASSERT_TRUE(hold.WaitHeld());
    ASSERT_TRUE(plat::ClickButton(Item(201)));
    ASSERT_TRUE(plat::ClickButton(Item(207)));
    std::atomic<int> reset{-1};
    std::thread front([&reset] { reset = DispReq_ClickReset(); });
    ASSERT_TRUE(WaitFor([] { return g_ClickReset == DISPREQ_RAISED; }));
    hold.Release();
    front.join();
    EXPECT_EQ(reset, 0);
  }
  EXPECT_TRUE(DispReq_Clicked(1));
  EXPECT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1 && g_MainThreadHandle.load() == nullptr; }))
      << "ExecDone " << ctl->m_ExecDone << " close " << ctl->m_CloseClick;
}

std::atomic<int> g_spins{0};
void NeverEnds(void*) {
  g_ThreadSlots[3].Status = 2;
  for (;;) {
    g_spins++;
    Sleep(20);  // ignores its stop request; a wait inside the layer lets it be killed
  }
}

TEST_F(ScreenTest, StopAllThreadsEndsASlotThatNeverEnds) {
  ThreadSlots_Clear();
  uintptr_t h = _beginthread(NeverEnds, 0, nullptr);
  ASSERT_NE(h, (uintptr_t)-1);
  g_ThreadSlots[3].hThread = (HANDLE)h;
  ASSERT_TRUE(WaitFor([] { return g_ThreadSlots[3].Status == 2; }));
  EXPECT_EQ(StopAllThreads(10000), 0);
  EXPECT_EQ(g_ThreadSlots[3].StopRequest, THREADSLOT_STOP_RELEASE);  // the release's stop
  EXPECT_EQ(g_ThreadSlots[3].Status, 2);  // left as it was
  int spins = g_spins;
  Sleep(200);
  EXPECT_LE(g_spins - spins, 1);  // the thread is gone
  EXPECT_EQ(g_MainStopReq, 0);    // cleared at the end
}

TEST_F(ScreenTest, CommandsTable) {
  HWND page = CreateWindowExA(0, "Page", Sjis("ミルフォ - page").c_str(), WS_VISIBLE, 0, 0, 10, 10,
                              nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "Page", "other", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  std::vector<std::string> boxes;
  plat::UserHook old = plat::SetUserHook([&boxes](const plat::Question& q) {
    boxes.push_back(q.text);
    return plat::DefaultAnswer(q);
  });

  Command(ctl, u"SetIE_Disable");
  EXPECT_FALSE(IsWindowEnabled(page));
  EXPECT_TRUE(IsWindowEnabled(other));
  Command(ctl, u"SetIE_Enable");
  EXPECT_TRUE(IsWindowEnabled(page));

  Command(ctl, u"GetComputerName");
  char name[256] = {};
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  BSTR status = nullptr;
  ctl->get_DebugStatusString(&status);
  std::string got;
  for (UINT i = 0; i < SysStringLen(status); ++i) got += char(status[i]);
  SysFreeString(status);
  EXPECT_EQ(got, name);

  Command(ctl, u"ExecDebugJob");
  EXPECT_EQ(boxes, (std::vector<std::string>{"デバックジョブ開始", "デバックジョブ終了"}));

  Command(ctl, u"SomethingElse");
  EXPECT_STREQ(ctl->m_Command, "SomethingElse");
  EXPECT_EQ(g_MainThreadHandle.load(), nullptr);  // no job started
  std::u16string longCommand = u"EnumPrinter" + std::u16string(300, u'x');
  Command(ctl, longCommand.c_str());
  EXPECT_EQ(strlen(ctl->m_Command), 255u);
  EXPECT_EQ(g_MainThreadHandle.load(), nullptr);

  Command(ctl, u"EnumPrinter");
  EXPECT_EQ(ctl->m_JobKind, 1);
  EXPECT_EQ(ctl->m_GamenMode, 1);
  EXPECT_STREQ(g_ThreadSlots[1].UserID, ctl->m_UserID);
  plat::SetUserHook(old);
  DestroyWindow(page);
  DestroyWindow(other);
}

}  // namespace
