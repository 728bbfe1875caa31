// A page that hosts the control all day: controls created, run and released one after another
// leave nothing behind in the process.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "liveheap.h"
#include "logtext.h"
#include "runkit.h"
#include "scenario.h"
#include "screen_fixture.h"
#include "scripteduser.h"
#include "service.h"

namespace {

const char kPrinter[] = "Office A4";

class Lifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(engine_.Register(&why)) << why;
    ASSERT_TRUE(vtprun::AddPrinters({kPrinter}, vtprun::kTwoTrays, &why)) << why;
    host_ = CreateWindowExA(0, "Host", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(host_); }

  // Up to ten minutes on the layer's clock.
  static bool Wait(const std::function<bool()>& done) {
    for (int i = 0; i < 30000; ++i) {
      if (done()) return true;
      Sleep(20);
    }
    return done();
  }
  static void Put(Cpelboprn* c, HRESULT (Cpelboprn::*put)(BSTR), const std::string& ascii) {
    std::u16string text(ascii.begin(), ascii.end());
    BSTR b = SysAllocString(text.c_str());
    EXPECT_EQ((c->*put)(b), S_OK);
    SysFreeString(b);
  }

  // One control as a page has it: created and shown, the three job commands in turn against
  // the service (the printer inventory, a PDF download saved where the user says, a batch print
  // of one document), each closed on its last screen, and released, which uploads its debug log
  // (the last command was a batch print).
  void RunOne() {
    servicesim::ServiceSim sim(servicesim::ParseScenario(
        R"({"jobs":[{"PrnReqID":"J1","PrnName":"Office A4","TrayNo":"258","TrayName":"Lower Tray",)"
        R"("ReportName":"Report J1","pdf":{"pages":1}}],)"
        R"("pdf":{"data":"PK\u0003\u0004)" + std::string(1000, 'z') + R"("}})",
        ""));
    vstest::ScriptedUser user;
    user.rule = [this](const plat::Question& q) {
      plat::Answer a;
      a.result = q.kind == plat::AskKind::SaveFile ? IDOK : IDYES;  // the overwrite question: yes
      a.text = dir_.path() + "/archive.zip";
      return std::optional<plat::Answer>(a);
    };
    void* p = nullptr;
    ASSERT_EQ(Cpelboprn::CreateInstance(nullptr, IID_Ipelboprn, &p), S_OK);
    Cpelboprn* ctl = static_cast<Cpelboprn*>(static_cast<Ipelboprn*>(p));
    struct Releaser {
      Cpelboprn* c;
      ~Releaser() { c->Release(); }
    } releaser{ctl};
    ASSERT_EQ(ctl->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_, nullptr), S_OK);
    Put(ctl, &Cpelboprn::put_ComServer, "http://127.0.0.1:" + std::to_string(sim.port()) + "/Ruvix/print/");
    Put(ctl, &Cpelboprn::put_UserID, "u1");
    Put(ctl, &Cpelboprn::put_SocietyNCD, "S1");
    Put(ctl, &Cpelboprn::put_KaishaNCD, "K1");
    Put(ctl, &Cpelboprn::put_SoshikiKbn, "2");
    Put(ctl, &Cpelboprn::put_JobID, "77");
    Put(ctl, &Cpelboprn::put_DLID, "12");
    Put(ctl, &Cpelboprn::put_WorkFolder, dir_.path() + "/");
    for (const char* command : {"EnumPrinter", "PDFDownload", "ExecBatPrint"}) {
      ctl->put_ExecDone(0);
      Put(ctl, &Cpelboprn::put_Command, command);
      whileShown_ = LiveHeapBytes();
      ASSERT_TRUE(CloseRun(ctl)) << command << "\n" << vstest::ReadDebugLogUtf8(dir_.path());
    }
  }

  // Ends a command's run on its last screen with the button that closes it there, whatever the
  // run ended with (a job that failed under a busy machine's load ends on the details): the
  // printer inventory's outcome, a PDF download's failure, a batch print's result or detail
  // list, a list that brought nothing. A saved archive or a closed panel ends the run itself.
  static bool CloseRun(Cpelboprn* ctl) {
    auto shown = [ctl](int id) {
      HWND b = GetDlgItem(ctl->m_hWnd, id);
      return IsWindowVisible(b) && IsWindowEnabled(b);
    };
    return Wait([&] {
      if (ctl->m_ExecDone == 1) return true;
      const int mode = g_GamenMode;
      int button = 0;
      if ((mode == 1 && g_GamenStep == 1) || mode == 4 || mode == 6 || mode == 8) button = 201;
      if (mode == 5) button = shown(223) ? 223 : shown(222) ? 222 : 0;
      if (button != 0) plat::ClickButton(GetDlgItem(ctl->m_hWnd, button));
      return false;
    });
  }

  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path()};
  vstest::ScopedEnv print_{"VS_PLAT_PRINT", "embedded"};
  // Half the threads' fastest clock: a hundred and fifty runs start over a thousand threads, and
  // at this speed each start signal and display request has two seconds of real time.
  vstest::FastClock fast_{5};
  vtprun::ReportEngine engine_;
  HWND host_ = nullptr;
  size_t whileShown_ = 0;  // the count as the last command of the last control began
};

// The threads of the process. A released control's threads have been told to end and have
// said so, but one may still be on its way out, about to free what it kept for itself.
size_t Threads() {
  size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) n += task.exists();
  return n;
}

TEST_F(Lifetime, ReleasedControlsLeaveNoMemoryBehind) {
  // An instrumented build's runtime starts a thread of its own with the program's first thread
  // (ThreadSanitizer's): one started and ended before the count lets it come.
  std::thread([] {}).join();
  const size_t threads = Threads();
  auto settled = [threads] { return Wait([threads] { return Threads() == threads; }); };
  for (int i = 0; i < 10; i++) ASSERT_NO_FATAL_FAILURE(RunOne());
  ASSERT_TRUE(settled());
  const size_t after10 = LiveHeapBytes();
  EXPECT_GT(whileShown_, after10) << "the count sees what a live control holds";
  for (int i = 0; i < 40; i++) ASSERT_NO_FATAL_FAILURE(RunOne());
  ASSERT_TRUE(settled());
  const size_t after50 = LiveHeapBytes();
  EXPECT_EQ(after50, after10) << double(after50) - double(after10) << " bytes over 40 controls";
}

}  // namespace
