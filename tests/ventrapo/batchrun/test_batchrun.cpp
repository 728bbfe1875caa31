// "ExecBatPrint" through the control against the simulated service, with the report engine and
// the embedded printer set: the screens of a run, what each job ends as, the stop button in each
// phase, job commands during and after a run, a run without a display thread, and the log
// upload that the control runs.

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batprnlist.h"
#include "cupsrelay.h"
#include "debuglog.h"
#include "errormessage.h"
#include "execbatprn.h"
#include "holdpoint.h"
#include "jobfront.h"
#include "logtext.h"
#include "logtransfer.h"
#include "memtrack.h"
#include "numbertext.h"
#include "printjob.h"
#include "privatecups.h"
#include "runkit.h"
#include "scenario.h"
#include "screen_fixture.h"
#include "service.h"
#include "testhold.h"
#include "time64text.h"
#include "userhook.h"
#include "winspool.h"

namespace {

using screentest::Sjis;
using servicesim::ServiceRequest;

const char kPrinter[] = "Office A4";

// One list entry printed on `printer` with print data of `pages` pages made by the service. Its
// tray is the number the printer inventory registered for it (the bin number plus 1): by
// default kPrinter's "Lower Tray", bin 257.
std::string Job(const std::string& id, const std::string& printer = kPrinter, int pages = 1,
                const std::string& trayNo = "258", const std::string& trayName = "Lower Tray") {
  return R"({"PrnReqID":")" + id + R"(","PrnName":")" + printer + R"(","TrayNo":")" + trayNo +
         R"(","TrayName":")" + trayName + R"(","Duplex":"1","Orientation":"1","ReportName":"Report )" +
         id + R"(","pdf":{"title":")" + id + R"(","pages":)" + std::to_string(pages) + "}}";
}

std::string Scenario(const std::vector<std::string>& jobs, const std::string& more = "") {
  std::string s = R"({"jobs":[)";
  for (size_t i = 0; i < jobs.size(); ++i) s += (i ? "," : "") + jobs[i];
  return s + "]" + (more.empty() ? "" : "," + more) + "}";
}

class BatchRun : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    // The report engine as a PC has it: registered in this test's root, created by class id.
    std::string why;
    ASSERT_TRUE(engine_.Register(&why)) << why;
    if (printerAdded_) return;  // a case run again in the same root keeps its printer
    ASSERT_TRUE(vtprun::AddPrinters({kPrinter}, vtprun::kTwoTrays, &why)) << why;
    printerAdded_ = true;
  }
  void TearDown() override {
    ScreenTest::TearDown();
    ctl = nullptr;
  }

  void Command(const std::string& command) { Put(&Cpelboprn::put_Command, command); }
  // The control set up for the service on loopback, as the page does before its command.
  void Serve(const std::string& scenario) {
    sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, ""));
    PointAtService();
  }
  void PointAtService() {
    Put(&Cpelboprn::put_ComServer, "http://127.0.0.1:" + std::to_string(sim_->port()) + "/Ruvix/print/");
    Put(&Cpelboprn::put_UserID, "u1");
    Put(&Cpelboprn::put_JobID, "77");
    Put(&Cpelboprn::put_WorkFolder, dir.path() + "/");
  }
  void Start(const std::string& scenario) {
    Serve(scenario);
    Command("ExecBatPrint");
  }

  // Up to ten minutes on the layer's clock: two minutes or less of real time, generous for a
  // loaded machine or an instrumented build.
  bool Wait(const std::function<bool()>& done) {
    for (int i = 0; i < 30000; ++i) {
      if (done()) return true;
      Sleep(20);
    }
    return done();
  }
  bool ResultScreen() { return g_GamenMode == 5 && (Shown(222) || Shown(223)); }
  // Closes a run on its result screen: with 閉じる, or through the detail list when only the
  // details can be opened.
  bool CloseTheResult() {
    int close = Shown(223) ? 223 : 222;
    if (close == 222) {
      if (!ClickUntil(222, [] { return g_GamenMode == 6; })) return false;
      close = 201;
    }
    return ClickUntil(close, [this] { return ctl->m_ExecDone == 1; });
  }
  // Every release so far logged a memory balance of 0 (the work folder keeps the log of each
  // control that uploaded nothing).
  bool BalancesZero(const std::string& log) const {
    int all = vstest::CountLines(log, "メモリ差し引き=");
    return all >= 1 && all == vstest::CountLines(log, "メモリ差し引き=0");
  }
  // The width of a progress bar's fill (212: bar 0, 218: bar 1), 0 at 0 %.
  int FillWidth(int id) {
    plat::WindowInfo info = Info(id);
    return info.rect.right - info.rect.left;
  }
  // A report is on its way and at least `waiting` printed jobs still wait for their own.
  static bool ReportInHandAnd(int waiting) {
    int inHand = 0, printed = 0;
    for (const BatPrnJob& j : vtprun::ListJobs()) {
      inHand += j.ResSendState == BATPRN_STATE_TAKEN;
      printed += j.PrintState == BATPRN_STATE_DONE && j.ResSendState == BATPRN_STATE_WAIT;
    }
    return inHand == 1 && printed >= waiting;
  }

  // The service holds `n` requests of its "hold" rules (each arrived and recorded, unanswered).
  bool Held(int n = 1) const { return sim_->HeldCount() == n; }
  // The control's release, made while the service holds a report: the held replies go once the
  // release's stop has reached the result stage, as a service that answers in the end would.
  void ReleaseAsHeldRepliesGo() {
    std::thread release([this] { ctl->Release(); });
    bool stopped = Wait([] { return g_ThreadSlots[5].StopRequest == THREADSLOT_STOP_RELEASE; });
    sim_->ReleaseHeld();
    release.join();
    ctl = nullptr;
    EXPECT_TRUE(stopped);
  }

  // No report is on its way: every job of the list that was printed or failed has been reported.
  static bool ReportsDone() {
    for (const BatPrnJob& j : vtprun::ListJobs())
      if (j.ResSendState == BATPRN_STATE_TAKEN) return false;
    return g_ThreadSlots[5].Status == 4;
  }

  std::vector<ServiceRequest> Requests(const std::string& prog) const {
    std::vector<ServiceRequest> out;
    for (const auto& r : sim_->Requests())
      if (r.prog == prog || r.action == prog) out.push_back(r);
    return out;
  }
  // Result reports per job id.
  std::map<std::string, std::vector<std::string>> Reports() const {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& r : Requests("UTL805320")) out[r.Param("PrnReqID")].push_back(r.Param("PrnSts"));
    return out;
  }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir.path() + "/"); }

  // The list-error message of `code` as the run builds it for the fixed local time.
  static std::string ListMessage(int code, const SYSTEMTIME& local) {
    char detail[ERROR_MESSAGE_SIZE] = {};
    char message[ERROR_MESSAGE_SIZE] = {};
    SYSTEMTIME t = local;
    FormatSystemTime(&t, detail);
    MakeErrorMessage(message, code, detail);
    return message;
  }

  vstest::ScopedEnv print_{"VS_PLAT_PRINT", "embedded"};
  // The starter's ten seconds for a new thread and the display requests' stay two real seconds:
  // at a real second, a list thread on a machine loaded six times over once failed its start.
  vstest::FastClock slower_{5};
  std::unique_ptr<servicesim::ServiceSim> sim_;
  vtprun::ReportEngine engine_;
  bool printerAdded_ = false;
};

TEST_F(BatchRun, AWholeRunPrintsEveryJobReportsItOnceAndClosesOnStepOne) {
  Start(Scenario({Job("J1", kPrinter, 2), Job("J2"), Job("J3", kPrinter, 3)}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();

  EXPECT_EQ(g_GamenStep, 1);
  EXPECT_TRUE(Shown(223));
  EXPECT_FALSE(Shown(222));
  EXPECT_EQ(g_ProgressMax, 3);
  EXPECT_EQ(g_ProgressNow, 3);
  EXPECT_EQ(g_SubProgressMax, 3);
  EXPECT_EQ(g_SubProgressNow, 3);
  EXPECT_EQ(Text(206), "( 3 / 3 )");
  EXPECT_EQ(Text(219), "( 3 / 3 )");

  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), 3u);
  const int pages[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(jobs[i].PrnReqID);
    EXPECT_EQ(jobs[i].ErrCode, 0);
    EXPECT_EQ(jobs[i].PrnPage, pages[i]);
    EXPECT_EQ(jobs[i].ResSendState, BATPRN_STATE_DONE);
  }
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 3u);
  std::map<std::string, std::vector<std::string>> reports = Reports();
  using Sts = std::vector<std::string>;
  EXPECT_EQ(reports, (std::map<std::string, Sts>{{"J1", {"1"}}, {"J2", {"1"}}, {"J3", {"1"}}}));
  EXPECT_EQ(ctl->m_ExecDone, 0);  // the run waits for the close button

  ASSERT_TRUE(ClickUntil(223, [this] { return ctl->m_ExecDone == 1; }));
  ASSERT_TRUE(Wait([] { return g_ThreadSlots[0].Status == 4; }));
  std::string log = Log();
  for (const char* line : {"印刷データ作成スレッド終了", "印刷データダウンロードスレッド終了",
                           "印刷データ印刷スレッド終了", "結果送信スレッド終了"})
    EXPECT_EQ(vstest::CountLines(log, line), 1) << line;
}

// The registered tray numbers come back and print on their bins; TrayNo 0 (an entry without a
// tray) prints on the printer's own tray; a number no bin can have fails its job with 176,
// reported as failed, instead of wrapping to another bin or overflowing.
TEST_F(BatchRun, TrayNumbersPrintOnTheirBinAndOnesNoBinCanHaveFailTheJob) {
  const struct {
    const char* id;
    const char* trayNo;
    const char* bin;  // the bin printed on; null: the job fails
  } cases[] = {
      {"UPPER", "257", "256"},         {"LOWER", "258", "257"},    {"NONE", "0", "0"},
      {"MIN", "-2147483648", nullptr}, {"NEG", "-1", nullptr},     {"WRAP16", "32769", nullptr},
      {"BIN65535", "65536", nullptr},  {"WRAP0", "65537", nullptr},
      // Past 32 bits: no bin either, never "no tray".
      {"OVER32", "4294967297", nullptr}, {"UNDER32", "-4294967297", nullptr},
      {"HUGE", "123456789012345678901234567890", nullptr}, {"MAX32", "2147483647", nullptr},
  };
  std::vector<std::string> entries;
  for (const auto& c : cases) entries.push_back(Job(c.id, kPrinter, 1, c.trayNo, "Tray"));
  Start(Scenario(entries));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();

  std::map<std::string, std::string> printedOn;
  for (const plat::EmbeddedJob& j : plat::EmbeddedJobs(kPrinter))
    printedOn[j.record.at("title")] = j.record.at("bin");
  std::map<std::string, std::vector<std::string>> reports = Reports();
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), std::size(cases));
  for (size_t i = 0; i < jobs.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.id);
    ASSERT_EQ(std::string(jobs[i].PrnReqID), c.id);
    EXPECT_EQ(jobs[i].ErrCode, c.bin ? 0 : 176);
    EXPECT_EQ(reports[c.id], std::vector<std::string>{c.bin ? "1" : "9"});
    auto printed = printedOn.find(c.id);
    EXPECT_EQ(printed == printedOn.end() ? std::string("not printed") : "bin " + printed->second,
              c.bin ? "bin " + std::string(c.bin) : std::string("not printed"));
  }
  ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
  ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
}

TEST_F(BatchRun, NothingToPrintShowsWhyOnTheListScreen) {
  SYSTEMTIME utc{2026, 3, 0, 5, 1, 2, 3, 0};
  plat::SetFixedTime(&utc, 9 * 60);
  SYSTEMTIME local{2026, 3, 0, 5, 10, 2, 3, 0};
  struct Case {
    const char* name;
    std::string scenario;
    int code;
  } cases[] = {
      {"empty list with status 0", Scenario({}), -1},
      {"service busy", Scenario({Job("J1")}, R"("list":{"StatusCode":"-100"})"), 131},
      {"service stopped", Scenario({}, R"("list":{"StatusCode":"-300"})"), 130},
      {"service closed", Scenario({}, R"("list":{"StatusCode":"-20"})"), 132},
      {"reply broken off", Scenario({Job("J1")}, R"("replies":[{"match":{"prog":"UTL805210"},"cut_at":10}])"), 133},
      {"HTTP error", Scenario({Job("J1")}, R"("replies":[{"match":{"prog":"UTL805210"},"status":500}])"), -1},
      // No status (here one that is no number) after every try, and a status of the service's own.
      {"status no number", Scenario({Job("J1")}, R"("list":{"StatusCode":null})"), 177},
      {"status of its own", Scenario({Job("J1")}, R"("list":{"StatusCode":"5"})"), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Start(c.scenario);
    ASSERT_TRUE(Wait([] { return g_GamenMode == 4; })) << Log();
    ASSERT_TRUE(Wait([this] { return Text(221) == std::string(g_DispMessage); }));
    EXPECT_EQ(std::string(g_DispMessage), ListMessage(c.code, local));
    EXPECT_TRUE(Requests("Batch.action").empty());  // no stage ran
    EXPECT_EQ(g_ThreadSlots[2].Status, 0);
    ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
  }
  plat::SetFixedTime(nullptr, 0);
}

TEST_F(BatchRun, OneFailedJobOffersTheDetailListWhoseCloseEndsTheRun) {
  Start(Scenario({Job("J1"), Job("J2", "No Such Printer"), Job("J3")}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  EXPECT_EQ(g_GamenStep, 2);
  EXPECT_TRUE(Shown(222));
  EXPECT_FALSE(Shown(223));
  EXPECT_EQ(g_SubProgressNow, 3);  // a failed print is done too
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 2u);
  using Sts = std::vector<std::string>;
  EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"J1", {"1"}}, {"J2", {"9"}}, {"J3", {"1"}}}));

  ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
  // The summary is the last thing the display thread writes for the list.
  const std::string summary = Sjis("一括印刷帳票数  3件　　　　確認事項  1件");
  ASSERT_TRUE(Wait([&] { return Text(214) == summary; })) << Log();
  plat::WindowInfo list = Info(210);
  ASSERT_EQ(list.listView.rows.size(), 1u);
  ASSERT_EQ(list.listView.rows[0].texts.size(), 3u);
  EXPECT_NE(list.listView.rows[0].texts[1].find("Report J2"), std::string::npos);
  BatPrnJob failed = vtprun::ListJobs().at(1);
  EXPECT_EQ(failed.ErrCode, 95);  // no such printer
  EXPECT_EQ(list.listView.rows[0].texts[2], ListMessage(95, failed.ErrTime));
  EXPECT_EQ(ctl->m_ExecDone, 0);

  ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
}

// Identifiers longer than the job record holds are never cut: two request identifiers that
// share the 127 bytes the record would keep (and a third that is just those bytes) stay three,
// the two long ones fail unprinted and unreported, and a printer name too long for the record
// fails its job, reported under its own identifier, instead of printing to a cut name.
TEST_F(BatchRun, IdentifiersLongerThanTheirFieldsAreRefusedNotCut) {
  const std::string prefix(127, 'x');
  const std::string printer64(64, 'p');
  Start(Scenario({Job("J1"), Job(prefix + "A"), Job(prefix + "B"), Job(prefix), Job("P64", printer64)}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  EXPECT_EQ(g_GamenStep, 2);
  EXPECT_EQ(g_ProgressMax, 5);

  using Sts = std::vector<std::string>;
  EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"J1", {"1"}}, {prefix, {"1"}}, {"P64", {"9"}}}));
  EXPECT_EQ(Requests("Batch.action").size(), 2u);  // J1 and the 127-byte one only
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 2u);
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), 5u);
  for (int i : {1, 2}) {
    EXPECT_EQ(jobs[i].ErrCode, 132);
    EXPECT_STREQ(jobs[i].PrnReqID, "");
  }
  EXPECT_EQ(jobs[3].ErrCode, 0);
  EXPECT_EQ(jobs[4].ErrCode, 95);
  EXPECT_STREQ(jobs[4].PrnName, "");
  std::string log = Log();
  for (const char* end : {"A", "B"})
    EXPECT_EQ(vstest::CountLines(log, "印刷リクエストIDが長すぎるため除外 128Byte PrnReqID=" + prefix + end + " "), 1);
  EXPECT_EQ(vstest::CountLines(log, "プリンター名が長すぎるため印刷不可 64Byte PrnName=" + printer64 + " PrnReqID=P64"), 1);

  // All three failures are in the detail list.
  ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
  ASSERT_TRUE(Wait([&] { return Text(214) == Sjis("一括印刷帳票数  5件　　　　確認事項  3件"); })) << Text(214);
  EXPECT_EQ(Info(210).listView.rows.size(), 3u);
  ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
}

// A list value that a job carries onward (sent in a request, used as a path or an address, named
// to the printer) and that does not fit its field fails the job with its own code, reported
// failed under its identifier, the whole value in the log; nothing is ever sent with a cut value.
// Values that just fit are carried whole, and a name only shown in the detail list may be cut.
TEST_F(BatchRun, ValuesTooLongToCarryFailTheirJobAndAreNeverSentCut) {
  const std::string staff64(64, 'u'), staff63(63, 't');
  const std::string path256 = "/rsi/" + std::string(251, 'g'), path255 = "/rsi/" + std::string(250, 'h');
  const std::string server128 = "http://127.0.0.1:1/" + std::string(109, 's');
  ASSERT_EQ(server128.size(), 128u);
  auto with = [](const std::string& job, const std::string& key, const std::string& value) {
    return R"({")" + key + R"(":")" + value + R"(",)" + job.substr(1);
  };
  Start(Scenario({with(Job("STAFF64"), "TantoNCD", staff64), with(Job("PATH256"), "FilePath", path256),
                  with(Job("SVR128"), "PrnSvrName", server128),
                  with(with(Job("FITS"), "TantoNCD", staff63), "GroupName", std::string(200, 'n')),
                  with(Job("PATH255"), "FilePath", path255)}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();

  const struct {
    const char* id;
    int code;
  } expected[] = {{"STAFF64", 179}, {"PATH256", 180}, {"SVR128", 181}, {"FITS", 0}, {"PATH255", 0}};
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), std::size(expected));
  std::map<std::string, std::vector<std::string>> reports = Reports();
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_STREQ(jobs[i].PrnReqID, expected[i].id);
    EXPECT_EQ(jobs[i].ErrCode, expected[i].code);
    EXPECT_EQ(reports[expected[i].id], std::vector<std::string>{expected[i].code ? "9" : "1"});
  }
  EXPECT_EQ(strlen(jobs[3].GroupName), 128u);  // only shown: cut for display
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 2u);

  // What the service received: the values that fit, whole; no cut value, no cut address.
  for (const ServiceRequest& r : sim_->Requests()) {
    SCOPED_TRACE(r.rawBody);
    EXPECT_EQ(r.rawBody.find(staff64.substr(0, 63)), std::string::npos);
    EXPECT_EQ(r.rawBody.find(path256.substr(5, 250)), std::string::npos);
    if (r.prog == "UTL805320" && r.Param("PrnReqID") == "STAFF64") {
      EXPECT_EQ(r.Param("TantoNCD"), "");
    }
  }
  std::vector<ServiceRequest> made = Requests("Batch.action");
  ASSERT_EQ(made.size(), 1u);  // PATH255's data is made already
  EXPECT_EQ(made[0].Form("userid"), staff63);
  std::vector<ServiceRequest> loads = Requests("UTL805310");
  ASSERT_EQ(loads.size(), 2u);
  std::vector<std::string> paths = {loads[0].Param("FilePath"), loads[1].Param("FilePath")};
  EXPECT_NE(std::find(paths.begin(), paths.end(), path255), paths.end());

  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "担当者コードが長すぎるため印刷不可 64Byte TantoNCD=" + staff64 + " PrnReqID=STAFF64"), 1);
  EXPECT_EQ(vstest::CountLines(log, "ファイルパスが長すぎるため印刷不可 256Byte FilePath=" + path256 + " PrnReqID=PATH256"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷サーバー名が長すぎるため印刷不可 128Byte PrnSvrName=" + server128 + " PrnReqID=SVR128"), 1);
  EXPECT_EQ(vstest::CountLines(log, "PrnSvrName指定の補正 PrnSvrName=http://127.0.0.1:1/"), 0);

  // The three failures are in the detail list with their messages.
  ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
  ASSERT_TRUE(Wait([&] { return Text(214) == Sjis("一括印刷帳票数  5件　　　　確認事項  3件"); })) << Text(214);
  plat::WindowInfo list = Info(210);
  ASSERT_EQ(list.listView.rows.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.listView.rows[i].texts.at(2), GetErrorMessage(expected[i].code)) << i;
  ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
}

TEST_F(BatchRun, OnlyMarkerEntriesEndOnStepTwoWithBothBarsFull) {
  Start(Scenario({R"({"PrnReqID":"ERROR_CONFLICT"})", R"({"PrnReqID":"INFO_ZANDAKA"})"}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  EXPECT_EQ(g_GamenStep, 2);
  EXPECT_EQ(g_ProgressNow, 2);
  EXPECT_EQ(g_ProgressMax, 2);
  EXPECT_EQ(g_SubProgressNow, 2);
  EXPECT_EQ(g_SubProgressMax, 2);
  EXPECT_TRUE(Requests("Batch.action").empty());
  EXPECT_TRUE(Requests("UTL805320").empty());  // markers are never reported
  EXPECT_TRUE(plat::EmbeddedJobs(kPrinter).empty());
}

// The stop button while the list arrives ends the run at once; a job command meanwhile is
// refused, and the next one after the run is taken and runs the list afresh.
TEST_F(BatchRun, StopDuringTheListEndsTheRunAndOnlyALaterCommandStartsAnother) {
  Start(Scenario({Job("J1")}, R"("replies":[{"match":{"prog":"UTL805210"},"times":1,"hold":true}])"));
  ASSERT_TRUE(Wait([this] { return Held(); }));

  Command("ExecBatPrint");
  EXPECT_EQ(vstest::CountLines(Log(), "実行中のジョブがあるためコマンドを受け付けません ExecBatPrint"), 1);

  ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
  ASSERT_TRUE(Wait([] { return g_ThreadSlots[0].Status == 4; }));
  EXPECT_EQ(g_GamenMode, 3);  // no screen change follows
  EXPECT_TRUE(vtprun::ListJobs().empty());
  for (int slot = 2; slot <= 5; ++slot) EXPECT_EQ(g_ThreadSlots[slot].Status, 0) << slot;
  EXPECT_TRUE(Requests("Batch.action").empty());
  EXPECT_EQ(Requests("UTL805210").size(), 1u);

  // The page resets ExecDone and starts again once the panel has gone.
  ASSERT_TRUE(Wait([] { return g_MainThreadHandle.load() == nullptr; }));
  ctl->put_ExecDone(0);
  Command("ExecBatPrint");
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  EXPECT_EQ(Requests("UTL805210").size(), 2u);
  EXPECT_EQ(g_GamenStep, 1);
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 1u);
}

// One click on the list screen's stop button as soon as the command has laid it out ends the
// run: the clicks are reset before the screen shows its button, never after.
TEST_F(BatchRun, OneStopClickAsSoonAsTheListScreenShowsEndsTheRun) {
  Start(Scenario({Job("J1")}, R"("replies":[{"match":{"prog":"UTL805210"},"hold":true}])"));
  plat::ClickButton(Item(201));
  ASSERT_TRUE(Wait([this] { return ctl->m_ExecDone == 1; })) << Log();
  ASSERT_TRUE(Wait([] { return g_ThreadSlots[0].Status == 4; }));
  EXPECT_EQ(g_GamenMode, 3);
  EXPECT_TRUE(vtprun::ListJobs().empty());
  EXPECT_TRUE(Requests("Batch.action").empty());
}

// A second job command while the run works is refused and logged, wherever it finds the run: a
// double click on the page's print button (at once), the list (held), the stages at work (a
// report held). The run goes on alone: one list, each job's print data made, printed and
// reported once. Once the run waits on its result screen, a command starts the next run.
TEST_F(BatchRun, ASecondJobCommandWhileTheRunWorksIsRefusedAndTheRunGoesOnAlone) {
  const std::string refused = "実行中のジョブがあるためコマンドを受け付けません ExecBatPrint";
  using Sts = std::vector<std::string>;
  for (const char* phase : {"at once", "list", "stages"}) {
    SCOPED_TRACE(phase);
    TearDown();
    SetUp();
    const std::string at = phase;
    const size_t printedBefore = plat::EmbeddedJobs(kPrinter).size();  // the printer stays between cases
    // The first run's list and reports are held until the second command has come.
    Start(Scenario({Job("J1"), Job("J2"), Job("J3")},
                   R"("replies":[{"match":{"prog":"UTL805210"},"times":1,"hold":true},)"
                   R"({"match":{"prog":"UTL805320"},"times":3,"hold":true}])"));
    if (at != "at once") {
      ASSERT_TRUE(Wait([this] { return Held() && Requests("UTL805210").size() == 1; })) << Log();
    }
    if (at == "stages") {
      sim_->ReleaseHeld();
      ASSERT_TRUE(Wait([this] { return Held() && Requests("UTL805320").size() == 1; })) << Log();
    }
    Command("ExecBatPrint");
    ASSERT_TRUE(Wait([this] {
      sim_->ReleaseHeld();
      return ResultScreen();
    })) << Log();
    EXPECT_EQ(vstest::CountLines(Log(), refused), 1);
    EXPECT_EQ(Requests("UTL805210").size(), 1u);
    EXPECT_EQ(Requests("Batch.action").size(), 3u);
    EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size() - printedBefore, 3u);
    EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"J1", {"1"}}, {"J2", {"1"}}, {"J3", {"1"}}}));

    // The page's next command on the result screen is taken.
    Command("ExecBatPrint");
    ASSERT_TRUE(Wait([this] { return ResultScreen() && Reports()["J3"].size() == 2; })) << Log();
    EXPECT_EQ(Requests("UTL805210").size(), 2u);
    EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size() - printedBefore, 6u);
    EXPECT_EQ(vstest::CountLines(Log(), refused), 1);
    ASSERT_TRUE(ClickUntil(223, [this] { return ctl->m_ExecDone == 1; }));
  }
}

// A page that writes its next command as soon as the close button has set ExecDone finds the
// display thread of the run on its way out (here held at its last log line until the command
// has come): the new run gets a display thread of its own rather than keep that one, which
// would leave it without a panel, and runs to its result screen.
TEST_F(BatchRun, ACommandAsSoonAsExecDoneReadsOneGetsADisplayThreadOfItsOwn) {
  Start(Scenario({Job("J1")}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  std::thread logHolder([] {
    // The end flag comes before the display thread's next poll, which sets ExecDone and logs.
    for (int i = 0; i < 600000 && g_WorkerDone == 0; i++) std::this_thread::sleep_for(std::chrono::microseconds(100));
    DebugLogLock();
    Sleep(500);  // the layer's clock: the page's command comes meanwhile
    DebugLogUnlock();
  });
  bool closed = ClickUntil(223, [this] { return ctl->m_ExecDone == 1; });
  if (closed) {
    ctl->put_ExecDone(0);
    Command("ExecBatPrint");
  }
  logHolder.join();
  ASSERT_TRUE(closed);
  ASSERT_TRUE(Wait([this] { return ResultScreen() || g_ThreadSlots[0].Status == 4; })) << Log();
  ASSERT_TRUE(ResultScreen()) << Log();  // not ended after its list for want of a panel
  EXPECT_EQ(Requests("UTL805210").size(), 2u);
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 2u);
  ASSERT_TRUE(ClickUntil(223, [this] { return ctl->m_ExecDone == 1; }));
}

// A run that waits on its result screen or its detail list for the close button gives way to
// the next command, whose run is not taken for stopped.
TEST_F(BatchRun, ACommandOnTheResultScreenOrTheDetailListStartsAWholeNewRun) {
  struct Case {
    const char* name;
    const char* secondPrinter;
    bool details;
  } cases[] = {{"result screen", kPrinter, false}, {"detail list", "No Such Printer", true}};
  using Sts = std::vector<std::string>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const size_t printedBefore = plat::EmbeddedJobs(kPrinter).size();
    const std::string j2 = c.details ? "9" : "1";
    Start(Scenario({Job("J1"), Job("J2", c.secondPrinter)}));
    ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
    if (c.details) {
      ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
    }
    ASSERT_EQ(plat::EmbeddedJobs(kPrinter).size() - printedBefore, c.details ? 1u : 2u);

    Command("ExecBatPrint");
    ASSERT_TRUE(Wait([this] { return Requests("UTL805210").size() == 2; }));
    ASSERT_TRUE(Wait([this] { return ResultScreen() && Reports()["J2"].size() == 2; })) << Log();
    EXPECT_EQ(g_GamenStep, c.details ? 2 : 1);
    EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size() - printedBefore, c.details ? 2u : 4u);
    EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"J1", {"1", "1"}}, {"J2", {j2, j2}}}));
    if (c.details) {
      ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
    }
    ASSERT_TRUE(ClickUntil(c.details ? 201 : 223, [this] { return ctl->m_ExecDone == 1; }));
  }
}

// Each job command on each last screen of an earlier job: the display thread kept from that
// job shows the new job from its own first screen (its mode, step 0, no counts)
// and the new job ends on its own last screen with its own buttons.
TEST_F(BatchRun, AJobTakingOverALastScreenShowsItsOwnScreens) {
  const std::string close = Sjis("閉じる");
  struct Screen {
    const char* name;
    const char* command;
    std::function<bool()> reached;
  };
  const Screen lastScreens[] = {
      {"batch result", "ExecBatPrint", [this] { return ResultScreen(); }},
      {"detail list", "ExecBatPrint",
       [this] {
         return ResultScreen() && ClickUntil(222, [] { return g_GamenMode == 6 && g_DispReq_Redraw == 0; });
       }},
      {"list result", "ExecBatPrint", [this] { return g_GamenMode == 4 && Shown(201); }},
      {"PDF result", "PDFDownload", [this] { return g_GamenMode == 8 && Shown(201); }},
      {"inventory outcome", "EnumPrinter",
       [this] { return g_GamenMode == 1 && g_GamenStep == 1 && g_DispReq_Redraw == 0; }},
  };
  struct NextJob {
    const char* command;
    int firstMode;
    const char* prog;  // its first request, held so that its first screen shows
    std::function<bool()> lastScreen;
    int closeButton;
  };
  const NextJob jobs[] = {
      {"ExecBatPrint", 3, "UTL805210",
       [&] { return ResultScreen() && Shown(222) != Shown(223) && ButtonLabel(223) == close; },
       0},
      {"EnumPrinter", 1, "UTL805110",
       [&] {
         return g_GamenStep == 1 && Text(206).find(Sjis("収集が正常に終了しました")) != std::string::npos &&
                Shown(201) && ButtonLabel(201) == close;
       },
       201},
      {"PDFDownload", 7, "UTL805330",
       [&] { return g_GamenMode == 8 && Shown(201) && ButtonLabel(201) == close; }, 201},
  };
  for (const Screen& from : lastScreens) {
    for (const NextJob& job : jobs) {
      SCOPED_TRACE(std::string(from.name) + " -> " + job.command);
      TearDown();
      SetUp();
      const bool detail = std::string(from.name) == "detail list";
      const bool emptyList = std::string(from.name) == "list result";
      // The earlier job's requests of the new job's first kind are answered at once; the new
      // job's first one is held until its first screen has been looked at.
      const int held = std::string(from.command) == job.command ? 2 : 1;
      std::string rules = R"("replies":[{"match":{"prog":")" + std::string(job.prog) + R"(","nth":)" +
                          std::to_string(held) + R"(},"hold":true})";
      if (emptyList) rules += R"(,{"match":{"prog":"UTL805210","nth":1},"json":{"StatusCode":"0","BatPrnList":[]}})";
      rules += "]";
      Serve(Scenario({Job("J1", detail ? "No Such Printer" : kPrinter)}, rules));
      Put(&Cpelboprn::put_SoshikiKbn, "2");
      Put(&Cpelboprn::put_DLID, "12");
      Command(from.command);
      ASSERT_TRUE(Wait([&] { return from.reached(); })) << Log();
      ASSERT_EQ(ctl->m_ExecDone, 0);

      Command(job.command);
      ASSERT_EQ(ctl->m_JobKind, std::string(job.command) == "EnumPrinter" ? 1 : std::string(job.command) == "ExecBatPrint" ? 2 : 3);
      ASSERT_TRUE(Wait([this] {
        return Held() && g_DispReq_Change == 0 && g_DispReq_Redraw == 0 && g_ClickReset == 0;
      })) << Log();
      EXPECT_EQ(g_GamenMode, job.firstMode);
      EXPECT_EQ(g_GamenStep, 0);
      EXPECT_EQ(g_ProgressNow + g_ProgressMax + g_SubProgressNow + g_SubProgressMax, 0);
      // The panel starts from zero too: no bar keeps the earlier job's fill, and the counter
      // shows nothing counted.
      EXPECT_EQ(FillWidth(212), 0);
      EXPECT_EQ(FillWidth(218), 0);
      EXPECT_TRUE(Text(206) == "()" || Text(206) == Sjis("(0バイト受信)")) << Text(206);
      sim_->ReleaseHeld();

      ASSERT_TRUE(Wait([&] { return job.lastScreen(); })) << Log();
      EXPECT_EQ(ctl->m_ExecDone, 0);
      if (job.closeButton == 0) {
        ASSERT_TRUE(CloseTheResult());
      } else {
        ASSERT_TRUE(ClickUntil(job.closeButton, [this] { return ctl->m_ExecDone == 1; }));
      }
    }
  }
}

// The panel closed with its close button while the run works: the run goes on unseen until the
// page writes its next command as the README shows (wait for ExecDone, write 0, write the
// command). That command is taken: the earlier run stops as its stop button would stop it, and
// the new run starts once it has ended. Every print of either run is reported once. The list and
// the first report are held until the command has come.
TEST_F(BatchRun, ACommandAfterThePanelWasClosedStopsTheRunAndStartsTheNext) {
  struct Case {
    const char* name;
    const char* rules;
    std::function<bool()> when;
  } cases[] = {
      {"list phase", R"("replies":[{"match":{"prog":"UTL805210","nth":1},"hold":true}])",
       [this] { return g_GamenMode == 3 && g_ThreadSlots[1].Status == 2 && Held(); }},
      {"stages", R"("replies":[{"match":{"prog":"UTL805320"},"times":1,"hold":true}])",
       [this] { return g_GamenMode == 5 && !ResultScreen() && Held(); }},
      {"result screen", "", [this] { return ResultScreen(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const size_t printedBefore = plat::EmbeddedJobs(kPrinter).size();
    Start(Scenario({Job("J1"), Job("J2"), Job("J3")}, c.rules));
    ASSERT_TRUE(Wait([&] { return c.when(); })) << Log();
    ASSERT_TRUE(ClickUntil(207, [this] { return ctl->m_ExecDone == 1; }));
    ctl->put_ExecDone(0);
    Command("ExecBatPrint");
    EXPECT_EQ(vstest::CountLines(Log(), "実行中のジョブがあるためコマンドを受け付けません"), 0);
    sim_->ReleaseHeld();
    ASSERT_TRUE(Wait([this] { return Requests("UTL805210").size() == 2 && ResultScreen(); })) << Log();
    ASSERT_TRUE(Wait([this] { return Reports()["J3"].size() >= 1 && ReportsDone(); })) << Log();

    std::map<std::string, int> prints;
    std::vector<plat::EmbeddedJob> printed = plat::EmbeddedJobs(kPrinter);
    for (size_t i = printedBefore; i < printed.size(); ++i) prints[printed[i].record["title"]]++;
    for (const char* id : {"J1", "J2", "J3"}) {
      EXPECT_GE(prints[id], 1) << id;  // the new run printed it
      EXPECT_LE(prints[id], 2) << id;  // the earlier run at most once more
      EXPECT_EQ(Reports()[id].size(), (size_t)prints[id]) << id;
    }
    ASSERT_TRUE(ClickUntil(223, [this] { return ctl->m_ExecDone == 1; }));
  }
}

// The close button on the re-registration question: nobody can answer it any more, so it counts
// as "no": nothing is registered, the run ends, and the next command starts a run that prints.
TEST_F(BatchRun, ClosingThePanelOnTheQuestionEndsTheInventoryAsANo) {
  Serve(Scenario({Job("J1")}, R"("survey":{"PrinterCount":"2","CliName":"PC-OLD"})"));
  Put(&Cpelboprn::put_SoshikiKbn, "2");
  Command("EnumPrinter");
  ASSERT_TRUE(Wait([] { return g_GamenMode == 2; })) << Log();
  ASSERT_TRUE(ClickUntil(207, [this] { return ctl->m_ExecDone == 1; }));
  ASSERT_TRUE(Wait([] { return g_ThreadSlots[1].Status == 4; })) << Log();
  EXPECT_TRUE(Requests("UTL805120").empty());

  ctl->put_ExecDone(0);
  Command("ExecBatPrint");
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 1u);
  EXPECT_EQ(Reports()["J1"], std::vector<std::string>{"1"});
  EXPECT_EQ(vstest::CountLines(Log(), "実行中のジョブがあるためコマンドを受け付けません"), 0);
  ASSERT_TRUE(ClickUntil(223, [this] { return ctl->m_ExecDone == 1; }));
}

// A run whose display thread takes no requests (none could be started) ends once its list has
// arrived, with 71 and the end flag: no stage starts, nothing is made, printed or reported
// without a panel to show it.
TEST_F(BatchRun, WithoutADisplayThreadTheRunEndsAfterTheList) {
  Serve(Scenario({Job("J1"), Job("J2")}));
  for (int slot = 0; slot <= 6; slot++) ctl->CopySettingsToSlot(slot);
  ASSERT_EQ(g_MainThreadRunning, 0);
  DispReq_Clear();
  std::atomic<int> result{-1};
  std::thread front([&result] { result = ExecBatPrnMain(0); });
  bool ended = Wait([&result] { return result != -1 || g_ThreadSlots[2].Status != 0; });
  // A run that went on to its stages ends on its own stop request on its result screen.
  if (result == -1) ThreadSlot_RequestStop(0, THREADSLOT_STOP_RUN);
  front.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(result, 71) << Log();
  EXPECT_EQ(g_WorkerDone, 1);
  EXPECT_EQ(Requests("UTL805210").size(), 1u);
  for (int slot = 2; slot <= 5; ++slot) EXPECT_EQ(g_ThreadSlots[slot].Status, 0) << slot;
  EXPECT_TRUE(Requests("Batch.action").empty());
  EXPECT_TRUE(Requests("UTL805320").empty());
  EXPECT_TRUE(plat::EmbeddedJobs(kPrinter).empty());
}

TEST_F(BatchRun, StopDuringTheProgressShowsWhatWasDone) {
  // The third job's print data is never made: the run is stopped while the service works on it.
  Start(Scenario({Job("J1"), Job("J2"), Job("J3")},
                 R"("replies":[{"match":{"prog":"Batch.action","printid":"J3"},"hold":true}])"));
  ASSERT_TRUE(Wait([this] { return Reports().size() == 2 && Requests("Batch.action").size() == 3; })) << Log();
  EXPECT_FALSE(ResultScreen());

  ASSERT_TRUE(ClickUntil(201, [this] { return ResultScreen(); })) << Log();
  for (int slot = 2; slot <= 5; ++slot) EXPECT_EQ(g_ThreadSlots[slot].Status, 4) << slot;
  EXPECT_EQ(g_ProgressMax, 3);
  EXPECT_EQ(g_ProgressNow, 2);
  EXPECT_EQ(g_SubProgressNow, 2);
  EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), 2u);
  using Sts = std::vector<std::string>;
  EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"J1", {"1"}}, {"J2", {"1"}}}));
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_NE(jobs[2].PrintState, BATPRN_STATE_DONE);
  EXPECT_NE(jobs[2].ResSendState, BATPRN_STATE_DONE);
  EXPECT_EQ(g_GamenStep, jobs[2].ErrCode == 0 ? 1 : 2);
}

// A stop while a result report is in hand (held by the service) and a printed job waits for its
// own: the result stage still reports every job whose printing has ended, once, and ends only
// then; the report in hand when the stop came keeps the service's answer. By the stop button
// (screen and list then agree with the reports), also with a service that answers only well
// after the ten seconds' grace of a cancel (after the stop button a report runs under its own
// time-out), and by the control's release (within its bounded wait: no thread is ended by force).
TEST_F(BatchRun, AStopDuringSlowReportsStillReportsEveryPrintedJobOnce) {
  struct Case {
    const char* name;
    bool release;
    int jobs;
    int delayMs;  // the held report's answer after the stop, on the layer's clock
  } cases[] = {{"stop button", false, 6, 0},
               {"stop button, a service slower than the grace", false, 2, 30000},
               {"release", true, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::vector<std::string> jobs;
    for (int i = 1; i <= c.jobs; i++) jobs.push_back(Job("J" + std::to_string(i)));
    const size_t printedBefore = plat::EmbeddedJobs(kPrinter).size();  // the printer stays between cases
    Serve(Scenario(jobs, R"("replies":[{"match":{"prog":"UTL805320"},"times":1,"hold":true,"delay_ms":)" +
                             std::to_string(c.delayMs) + "}]"));
    // The page gives its service two minutes: a report answered in a minute is a slow service,
    // not one the client gives up on.
    EXPECT_EQ(ctl->put_ConnectTimeOut(120), S_OK);
    Command("ExecBatPrint");
    // Stop while a report is on its way and a printed job still waits for its own.
    ASSERT_TRUE(Wait([this] { return ReportInHandAnd(1) && Held(); })) << Log();
    std::vector<BatPrnJob> ended;
    if (c.release) {
      ReleaseAsHeldRepliesGo();
    } else {
      ASSERT_TRUE(ClickUntil(201, [] { return g_ThreadSlots[5].StopRequest >= THREADSLOT_STOP_RUN; })) << Log();
      sim_->ReleaseHeld();
      ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
      ended = vtprun::ListJobs();
    }

    std::map<std::string, std::vector<std::string>> reports = Reports();
    std::vector<plat::EmbeddedJob> printed = plat::EmbeddedJobs(kPrinter);
    printed.erase(printed.begin(), printed.begin() + (long)printedBefore);
    EXPECT_GE(printed.size(), 2u);
    EXPECT_EQ(reports.size(), printed.size());
    for (const plat::EmbeddedJob& p : printed) {
      const std::string id = p.record.at("title");
      EXPECT_EQ(reports[id], std::vector<std::string>{"1"}) << id;
    }
    if (c.release) {
      // The log of the run went up with the release's upload; the stop is logged afresh.
      EXPECT_EQ(vstest::CountLines(Log(), "thread強制終了"), 0);
      continue;
    }
    EXPECT_EQ(vstest::CountLines(Log(), "Comiサブスレッド実行終了 res=0 エラーコード=0"), (int)printed.size());

    // What the screen and the job list say is what the service heard.
    ASSERT_EQ(ended.size(), jobs.size());
    size_t reported = 0;
    for (const BatPrnJob& j : ended) {
      SCOPED_TRACE(j.PrnReqID);
      EXPECT_EQ(j.ErrCode, 0);
      bool isReported = reports.count(j.PrnReqID) != 0;
      EXPECT_EQ(j.PrintState == BATPRN_STATE_DONE, isReported);
      EXPECT_EQ(j.ResSendState == BATPRN_STATE_DONE, isReported);
      reported += isReported;
    }
    EXPECT_EQ(g_GamenStep, 1);  // nothing failed: no detail list
    EXPECT_EQ(g_SubProgressNow, (int)reported);
    EXPECT_EQ(Text(219), "( " + std::to_string(reported) + " / " + std::to_string(c.jobs) + " )");
  }
}

// A release while three printed jobs wait for reports slower than its bounded wait: the wait
// ends the result stage by force, and with it the report in hand. Nothing is left behind (the
// memory balance is 0; the sanitizer build finds no leak at exit), no job is reported twice,
// and each printed job is either reported or named in the log as left unreported.
TEST_F(BatchRun, AReleaseThatCutsSlowReportsLeavesNothingBehindAndNamesTheJobsItCut) {
  std::vector<std::string> jobs;
  for (int i = 1; i <= 6; i++) jobs.push_back(Job("J" + std::to_string(i)));
  // The first report is held, never answered, while three more jobs are printed.
  Start(Scenario(jobs, R"("replies":[{"match":{"prog":"UTL805320"},"hold":true}])"));
  ASSERT_TRUE(Wait([this] { return ReportInHandAnd(3) && Held(); })) << Log();
  ctl->Release();
  ctl = nullptr;

  const std::string log = Log();  // from the release's upload on
  EXPECT_EQ(vstest::CountLines(log, "thread強制終了 スロット=5"), 1) << log;
  EXPECT_EQ(vstest::CountLines(log, "メモリ差し引き=0"), 1) << log;
  std::map<std::string, int> named;
  const std::string mark = "Comiスレッド 結果未送信 PrnReqID=";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    size_t from = at + mark.size();
    named[log.substr(from, log.find_first_of("\r\n", from) - from)]++;
  }
  EXPECT_FALSE(named.empty());
  std::map<std::string, std::vector<std::string>> reports = Reports();
  std::vector<plat::EmbeddedJob> printed = plat::EmbeddedJobs(kPrinter);
  EXPECT_GE(printed.size(), 3u);
  for (const plat::EmbeddedJob& p : printed) {
    const std::string id = p.record.at("title");
    SCOPED_TRACE(id);
    EXPECT_LE(named[id], 1);
    EXPECT_LE(reports[id].size(), 1u);
    EXPECT_TRUE(named[id] == 1 || reports[id] == std::vector<std::string>{"1"});
  }
}

// A stop clicked just as the front thread moves on to its next screen: the display thread takes
// the click only once the front thread has left the phase and asked for the next screen's click
// reset (held there). The phase's request is held until the click has come, so that the phase
// ends only then. The stop is carried out all the same: the run ends for the page with
// nothing made or printed (no creation, no registration, no PDF result screen). A stop that
// comes as the stages end has nothing left to stop: the run shows its result, every print
// reported once, and the stop does not close the detail list afterwards.
TEST_F(BatchRun, AStopClickedAsTheRunMovesOnIsCarriedOut) {
  const std::string listHeld = R"("replies":[{"match":{"prog":"UTL805210"},"hold":true}])";
  struct Case {
    const char* name;
    const char* command;
    std::string scenario;
    std::function<bool()> inPhase;    // the phase whose stop button is clicked
    std::function<bool()> phaseOver;  // the front thread has left it
    std::function<bool()> nextShown;  // the screen that follows without the stop
    bool ends;
    int frontSlot;
  } cases[] = {
      {"list, then the stages", "ExecBatPrint", Scenario({Job("J1"), Job("J2")}, listHeld),
       [this] { return g_GamenMode == 3 && Text(206) == Sjis("(0バイト受信)"); },
       [this] { return vstest::CountLines(Log(), "一括印刷リスト取得スレッド終了") != 0; },
       [] { return g_GamenMode == 5; }, true, 0},
      {"list, then its result", "ExecBatPrint", Scenario({}, listHeld),
       [this] { return g_GamenMode == 3 && Text(206) == Sjis("(0バイト受信)"); },
       [this] { return vstest::CountLines(Log(), "一括印刷リスト取得スレッド終了") != 0; },
       [] { return g_GamenMode == 4; }, true, 0},
      {"PDF download, then its result screen", "PDFDownload",
       R"({"replies":[{"match":{"prog":"UTL805330"},"status":500,"hold":true}]})",
       [this] { return g_GamenMode == 7 && Text(206) == Sjis("(0バイト受信)"); },
       [this] { return vstest::CountLines(Log(), "PDFデータダウンロードスレッド終了") != 0; },
       [] { return g_GamenMode == 8; }, true, 0},
      {"survey, then the question", "EnumPrinter",
       R"({"survey":{"PrinterCount":"2","CliName":"PC-OLD"},"replies":[{"match":{"prog":"UTL805110"},"hold":true}]})",
       [this] { return g_GamenMode == 1 && Requests("UTL805110").size() == 1; },
       [this] { return vstest::CountLines(Log(), "プリンター調査Or登録終了") != 0; },
       [] { return g_GamenMode == 2; }, true, 1},
      {"stages, then the result screen", "ExecBatPrint",
       Scenario({Job("J1"), Job("J2", "No Such Printer")},
                R"("replies":[{"match":{"prog":"UTL805320"},"times":1,"hold":true}])"),
       [] {
         std::vector<BatPrnJob> jobs = vtprun::ListJobs();
         int printed = 0, inHand = 0;
         for (const BatPrnJob& j : jobs) {
           printed += j.PrintState == BATPRN_STATE_DONE;
           inHand += j.ResSendState == BATPRN_STATE_TAKEN;
         }
         return jobs.size() == 2 && printed == 2 && inHand == 1;
       },
       [] { return g_ThreadSlots[5].Status == 4; }, [this] { return ResultScreen(); }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const size_t printedBefore = plat::EmbeddedJobs(kPrinter).size();
    Serve(c.scenario);
    Put(&Cpelboprn::put_SoshikiKbn, "2");
    Put(&Cpelboprn::put_DLID, "12");
    const int takenBefore = vstest::CountLines(Log(), "thread_main Button1Click");
    Command(c.command);
    ASSERT_TRUE(Wait([&] { return c.inPhase() && Held(); })) << Log();
    {
      HoldPoint hold(
          TESTHOLD_DISP_CLICKS, [this] { return ctl->m_Button1Click != 0 && g_Button1Click == DISPCLICK_NONE; },
          [] { return g_ClickReset == DISPREQ_RAISED; });
      ASSERT_TRUE(plat::ClickButton(Item(201)));
      ASSERT_TRUE(hold.WaitHeld());
      // The click came while the front thread was in the phase (else this case shows nothing).
      ASSERT_FALSE(c.phaseOver()) << "the phase ended before the click";
      sim_->ReleaseHeld();
      ASSERT_TRUE(Wait([&hold] { return hold.Passed(); })) << Log();
    }
    if (c.ends) {
      ASSERT_TRUE(Wait([&] { return ctl->m_ExecDone == 1 || c.nextShown(); })) << Log();
      EXPECT_FALSE(c.nextShown());
      if (ctl->m_ExecDone != 1) {
        ADD_FAILURE() << "the stop was thrown away";
        continue;
      }
      ASSERT_TRUE(Wait([&] { return g_ThreadSlots[c.frontSlot].Status == 4; })) << Log();
      EXPECT_TRUE(Requests("Batch.action").empty());
      EXPECT_TRUE(Requests("UTL805120").empty());
      EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), printedBefore);
      EXPECT_EQ(vstest::CountLines(Log(), "thread_main Button1Click"), takenBefore + 1);  // taken, then kept
      continue;
    }
    ASSERT_TRUE(Wait(c.nextShown)) << Log();
    EXPECT_EQ(g_GamenStep, 2);
    using Sts = std::vector<std::string>;
    EXPECT_EQ(Reports(), (std::map<std::string, Sts>{{"J1", {"1"}}, {"J2", {"9"}}}));
    EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size() - printedBefore, 1u);
    ASSERT_TRUE(ClickUntil(222, [] { return g_GamenMode == 6; }));
    // Two more passes of the display thread: a stop left over would have closed the list.
    EXPECT_EQ(DispReq_Redraw(1), 0);
    EXPECT_EQ(DispReq_Redraw(1), 0);
    EXPECT_EQ(ctl->m_ExecDone, 0);
    ASSERT_TRUE(ClickUntil(201, [this] { return ctl->m_ExecDone == 1; }));
  }
}

// The log transfer at the release gives its slot the control's settings as it starts; a batch
// run that begins at that moment leaves them alone.
TEST_F(BatchRun, AJobThatBeginsLeavesTheLogTransfersSettingsAlone) {
  Serve(Scenario({Job("J1")}));
  {
    HoldPoint start(TESTHOLD_JOB_START);
    Command("ExecBatPrint");
    ASSERT_TRUE(start.WaitHeld()) << Log();
    Put(&Cpelboprn::put_UserID, "u2");
    ctl->CopySettingsToSlot(LOGTRANSFER_SLOT);
  }
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  EXPECT_STREQ(g_ThreadSlots[LOGTRANSFER_SLOT].UserID, "u2");
  ASSERT_TRUE(CloseTheResult());
}

// The page closes the last screen (with its close button or with ×) and writes its next
// command within the same poll of the display thread, which is held after it has read the
// close and before it carries it out. The earlier job's end, carried out after the command was
// taken, never reads as the end of the new job: ExecDone reads 0 until the new run ends, then 1.
// The new run's progress screen, before its first count, shows both bars at 0.
TEST_F(BatchRun, ExecDoneSpeaksOnlyForTheJobTheLastCommandStarted) {
  struct Screen {
    const char* name;
    const char* command;
    std::function<bool()> reached;
    int closeButton;
  };
  const Screen lastScreens[] = {
      {"batch result", "ExecBatPrint", [this] { return ResultScreen(); }, 223},
      {"detail list", "ExecBatPrint",
       [this] {
         return ResultScreen() && ClickUntil(222, [] { return g_GamenMode == 6 && g_DispReq_Redraw == 0; });
       },
       201},
      {"list result", "ExecBatPrint", [this] { return g_GamenMode == 4 && Shown(201); }, 201},
      {"PDF result", "PDFDownload", [this] { return g_GamenMode == 8 && Shown(201); }, 201},
      {"inventory outcome", "EnumPrinter",
       [this] { return g_GamenMode == 1 && g_GamenStep == 1 && g_DispReq_Redraw == 0 && Shown(201); }, 201},
  };
  for (const Screen& from : lastScreens) {
    for (bool cross : {false, true}) {
      SCOPED_TRACE(std::string(from.name) + (cross ? ", ×" : ", its close button"));
      TearDown();
      SetUp();
      const std::string name = from.name;
      const bool batch = std::string(from.command) == "ExecBatPrint" && name != "list result";
      // The new run's first creation is held: its progress screen shows before any count.
      std::string rules = R"("replies":[{"match":{"prog":"Batch.action","nth":)" + std::to_string(batch ? 3 : 1) +
                          R"(},"hold":true})";
      if (name == "list result") rules += R"(,{"match":{"prog":"UTL805210","nth":1},"json":{"StatusCode":"0","BatPrnList":[]}})";
      rules += "]";
      Serve(Scenario({Job("J1"), Job("J2", name == "detail list" ? "No Such Printer" : kPrinter)}, rules));
      Put(&Cpelboprn::put_SoshikiKbn, "2");
      Put(&Cpelboprn::put_DLID, "12");
      Command(from.command);
      ASSERT_TRUE(Wait([&] { return from.reached(); })) << Log();
      ASSERT_EQ(ctl->m_ExecDone, 0);
      {
        HoldPoint hold(TESTHOLD_DISP_END_READ, [this] { return ctl->m_CloseClick != 0 || g_WorkerDone != 0; });
        ASSERT_TRUE(plat::ClickButton(Item(cross ? 207 : from.closeButton))) << Log();
        ASSERT_TRUE(hold.WaitHeld());
        const int earlier = JobFront_Current();
        std::thread page([this] {
          ctl->put_ExecDone(0);
          Command("ExecBatPrint");
        });
        // The command is taken; it waits for the held display thread to leave.
        bool taken = Wait([earlier] { return JobFront_Current() == earlier + 1; });
        hold.Release();
        page.join();
        ASSERT_TRUE(taken) << Log();
      }
      ASSERT_TRUE(Wait([this] { return g_GamenMode == 5 && Held(); })) << Log();
      EXPECT_EQ(ctl->m_ExecDone, 0);
      EXPECT_EQ(FillWidth(212), 0);
      EXPECT_EQ(FillWidth(218), 0);
      sim_->ReleaseHeld();
      ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
      EXPECT_EQ(ctl->m_ExecDone, 0);
      ASSERT_TRUE(CloseTheResult());
    }
  }
}

// After the panel of a working run was closed (×), a job command takes the run over: the run
// stops as its stop button would and drains (its first report is held here), while the new job's
// panel shows at once. Meanwhile the new job answers as any run does: its close button and its
// stop button end it at the next poll (ExecDone 1) and it never starts; a further job command is
// refused and the new job runs once; the control's release ends everything within its bound,
// starts nothing of the new job and leaves a memory balance of 0.
TEST_F(BatchRun, AJobWaitingForTheRunItTookOverAnswersItsPanelTheReleaseAndCommands) {
  const std::string refused = "実行中のジョブがあるためコマンドを受け付けません";
  for (const char* event : {"close button", "stop button", "command", "release"}) {
    SCOPED_TRACE(event);
    TearDown();
    SetUp();
    const std::string e = event;
    const size_t printedBefore = plat::EmbeddedJobs(kPrinter).size();  // the printer stays between cases
    Start(Scenario({Job("J1"), Job("J2"), Job("J3")}, R"("replies":[{"match":{"prog":"UTL805320"},"times":1,"hold":true}])"));
    ASSERT_TRUE(Wait([this] { return ReportInHandAnd(1) && Held(); })) << Log();
    ASSERT_TRUE(ClickUntil(207, [this] { return ctl->m_ExecDone == 1; }));
    ctl->put_ExecDone(0);
    Command("ExecBatPrint");
    ASSERT_EQ(vstest::CountLines(Log(), refused), 0);
    // The earlier run drains in its slots; the new job's front thread waits in a slot of its own.
    ASSERT_EQ(g_ThreadSlots[0].Status, 2);
    ASSERT_TRUE(Wait([] { return g_ThreadSlots[7].Status == 2 && g_MainThreadRunning == 1 && g_GamenMode == 3; }));
    if (e == "release") {
      ReleaseAsHeldRepliesGo();
      const std::string log = Log();
      EXPECT_TRUE(BalancesZero(log)) << log;
      EXPECT_EQ(vstest::CountLines(log, "一括印刷リスト取得スレッド作成"), 0) << log;
      EXPECT_EQ(Requests("UTL805210").size(), 1u);
      continue;
    }
    if (e == "command") {
      HoldPoint start(TESTHOLD_JOB_START);
      Command("ExecBatPrint");
      EXPECT_EQ(vstest::CountLines(Log(), refused), 1);
      sim_->ReleaseHeld();
      // Once the earlier run has drained, the new job's panel is as its command laid it out:
      // the earlier run's result (its step, its counts, its screen) went nowhere.
      ASSERT_TRUE(start.WaitHeld()) << Log();
      EXPECT_EQ(g_GamenMode, 3);
      EXPECT_EQ(g_GamenStep, 0);
      EXPECT_EQ(g_ProgressMax + g_SubProgressMax, 0);
      EXPECT_EQ(Text(206), "()");
      start.Release();
      ASSERT_TRUE(Wait([this] { return ResultScreen() && Requests("UTL805210").size() == 2; })) << Log();
      EXPECT_EQ(ctl->m_ExecDone, 0);
      ASSERT_TRUE(ClickUntil(223, [this] { return ctl->m_ExecDone == 1; }));
      ASSERT_TRUE(Wait([] { return ReportsDone(); }));
      EXPECT_EQ(Requests("UTL805210").size(), 2u);
      continue;
    }
    ASSERT_TRUE(plat::ClickButton(Item(e == "close button" ? 207 : 201)));
    ASSERT_TRUE(Wait([this] { return ctl->m_ExecDone == 1; })) << Log();
    EXPECT_EQ(g_ThreadSlots[0].Status, 2);  // before the earlier run has ended
    sim_->ReleaseHeld();
    ASSERT_TRUE(Wait([] { return g_ThreadSlots[0].Status == 4 && g_ThreadSlots[7].Status == 4; })) << Log();
    EXPECT_EQ(Requests("UTL805210").size(), 1u);  // the new job never started
    std::map<std::string, std::vector<std::string>> reports = Reports();
    std::vector<plat::EmbeddedJob> printed = plat::EmbeddedJobs(kPrinter);
    for (size_t i = printedBefore; i < printed.size(); ++i)
      EXPECT_EQ(reports[printed[i].record.at("title")], std::vector<std::string>{"1"}) << printed[i].record.at("title");
  }
}

// The moment after the waiting job's last check of the wait, just before it starts (held): the
// control's release starts nothing of the job (no request, no thread, whatever its kind) and
// leaves a memory balance of 0; a job command there is refused and the job runs once. The close
// and the stop button there meet a run that has just started: the close tells the page at the
// next poll and the run, unseen, prints nothing; the stop ends it before anything is made.
TEST_F(BatchRun, AReleaseOrACommandAsTheWaitingJobStartsStartsNothingMore) {
  struct Kind {
    const char* command;
    const char* prog;       // its first request
    const char* noThread;   // the release's trace in the log: its first thread was not started
    std::vector<std::string> events;
  } kinds[] = {{"ExecBatPrint", "UTL805210", "一括印刷リスト取得スレッド作成 -1",
                {"release", "command", "close button", "stop button"}},
               {"PDFDownload", "UTL805330", "PDFデータダウンロードスレッド作成 -1", {"release", "command"}},
               {"EnumPrinter", "UTL805110", nullptr, {"release", "command"}}};
  for (const Kind& k : kinds) {
    for (const std::string& event : k.events) {
      SCOPED_TRACE(std::string(k.command) + ", " + event);
      TearDown();
      SetUp();
      const bool release = event == "release";
      // The earlier run's first report is held while the job command comes: the job waits for
      // the run to drain.
      Start(Scenario({Job("J1"), Job("J2")}, R"("replies":[{"match":{"prog":"UTL805320"},"times":1,"hold":true}])"));
      Put(&Cpelboprn::put_SoshikiKbn, "2");
      Put(&Cpelboprn::put_DLID, "12");
      ASSERT_TRUE(Wait([this] { return ReportInHandAnd(1) && Held(); })) << Log();
      ASSERT_TRUE(ClickUntil(207, [this] { return ctl->m_ExecDone == 1; }));
      ctl->put_ExecDone(0);
      const size_t firstRequests = Requests(k.prog).size();
      const size_t made = Requests("Batch.action").size();
      HoldPoint hold(TESTHOLD_JOB_START, nullptr, [release] {
        return release && g_ThreadSlots[7].StopRequest == THREADSLOT_STOP_RELEASE;
      });
      Command(k.command);
      sim_->ReleaseHeld();
      ASSERT_TRUE(hold.WaitHeld()) << Log();
      const size_t printed = plat::EmbeddedJobs(kPrinter).size();
      if (release) {
        ctl->Release();
        ctl = nullptr;
        const std::string log = Log();
        EXPECT_TRUE(BalancesZero(log)) << log;
        if (k.noThread) {
          EXPECT_EQ(vstest::CountLines(log, k.noThread), 1) << log;
        }
        EXPECT_EQ(vstest::CountLines(log, "EnumPrinterサブスレッド作成"), 0) << log;
        EXPECT_EQ(Requests(k.prog).size(), firstRequests);
        EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), printed);
        continue;
      }
      if (event == "command") {
        Command("ExecBatPrint");
        EXPECT_EQ(vstest::CountLines(Log(), "実行中のジョブがあるためコマンドを受け付けません ExecBatPrint"), 1);
        hold.Release();
        ASSERT_TRUE(Wait([&] { return Requests(k.prog).size() == firstRequests + 1 && g_DispReq_Redraw == 0 &&
                                      (ResultScreen() || g_GamenMode == 8 || g_GamenStep == 1); }))
            << Log();
        ASSERT_TRUE(ClickUntil(std::string(k.command) == "ExecBatPrint" ? 223 : 201,
                               [this] { return ctl->m_ExecDone == 1; }));
        EXPECT_EQ(Requests(k.prog).size(), firstRequests + 1);
        continue;
      }
      if (event == "close button") {
        ASSERT_TRUE(plat::ClickButton(Item(207)));
        ASSERT_TRUE(Wait([this] { return ctl->m_ExecDone == 1; })) << Log();
        EXPECT_FALSE(hold.Passed());  // at the next poll, while the job is held
      } else {
        ASSERT_TRUE(plat::ClickButton(Item(201)));
        ASSERT_TRUE(Wait([] { return g_Button1Click != DISPCLICK_NONE; })) << Log();
      }
      hold.Release();
      ASSERT_TRUE(Wait([this] { return ctl->m_ExecDone == 1 && g_ThreadSlots[7].Status == 4; })) << Log();
      EXPECT_EQ(Requests("Batch.action").size(), made);
      EXPECT_EQ(plat::EmbeddedJobs(kPrinter).size(), printed);
    }
  }
}

// The release uploads the log when the last command was a batch print run; "ExecDebugJob"
// uploads it at once, between its two message boxes.
TEST_F(BatchRun, TheLogReachesTheServiceAtReleaseAndOnTheDebugJob) {
  Start(Scenario({Job("J1")}));
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  ASSERT_TRUE(Requests("UTL805230").empty());
  ctl->Release();
  ctl = nullptr;
  std::vector<ServiceRequest> uploads = Requests("UTL805230");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].uploadError, "");
  EXPECT_EQ(uploads[0].Param("TantoNCD"), "u1");
  EXPECT_NE(uploads[0].uploadData.find("RorAZevo.Log"), std::string::npos);  // the entry's name

  // Another control whose last command is no batch print run uploads nothing at its release,
  // but its debug job does, before the second box.
  TearDown();
  SetUp();
  Serve(Scenario({}));
  std::vector<std::string> events;
  plat::UserHook old = plat::SetUserHook([&](const plat::Question& q) {
    events.push_back(q.text + " uploads=" + std::to_string(Requests("UTL805230").size()));
    return plat::DefaultAnswer(q);
  });
  Command("GetComputerName");  // a first log line
  Command("ExecDebugJob");
  plat::SetUserHook(old);
  EXPECT_EQ(events, (std::vector<std::string>{"デバックジョブ開始 uploads=0", "デバックジョブ終了 uploads=1"}));
  ctl->Release();
  ctl = nullptr;
  EXPECT_EQ(Requests("UTL805230").size(), 1u);
}

// A click made on a screen as the front thread asks for the next one, the display thread held
// between taking the request and carrying it out (the screen before still shown), belongs to
// the screen it was made on. A stop on the list, the survey or the collection is carried out by
// the phase that follows: the stages stop, the inventory ends before the question, or on its
// outcome. Any other is forgotten with the screen it was made on: the stages and the download
// have nothing left to stop, the answer and 詳細 were taken. The screen that follows waits for a
// click on its own buttons.
TEST_F(BatchRun, AClickOnAScreenAsTheNextComesBelongsToTheScreenItWasMadeOn) {
  const std::string survey = R"({"survey":{"PrinterCount":"2","CliName":"PC-OLD"}})";
  const std::string oneFails = Scenario({Job("J1"), Job("J2", "No Such Printer")});
  auto changeTo = [](int mode) {
    return [mode] { return g_DispReq_Change == DISPREQ_TAKEN && g_DispReq_GamenMode == mode; };
  };
  auto stepDrawn = [](int mode) {
    return [mode] { return g_DispReq_Redraw == DISPREQ_TAKEN && g_GamenMode == mode && g_GamenStep != 0; };
  };
  struct Case {
    const char* name;
    const char* command;
    std::string scenario;
    std::function<bool()> reach;     // brings the run to the next screen's request (null: it goes there alone)
    std::function<bool()> asked;     // the front thread waits for the next screen (read on the display thread)
    int item;                        // the button clicked on the screen before
    std::function<bool()> carried;   // what the click does in the phase that follows (null: it is forgotten)
    std::function<bool()> next;      // the next screen, shown and waiting (null: the run is over)
    int close;                       // its button that ends the run
  } cases[] = {
      {"the list into the stages", "ExecBatPrint", Scenario({Job("J1"), Job("J2")}), nullptr, changeTo(5), 201,
       [] { return g_ThreadSlots[2].StopRequest == THREADSLOT_STOP_RUN && g_ThreadSlots[5].StopRequest != 0; },
       [this] { return ResultScreen(); }, 0},
      {"the stages into the result", "ExecBatPrint", oneFails, nullptr, stepDrawn(5), 201, nullptr,
       [this] {
         return ResultScreen() && g_GamenStep == 2 &&
                ClickUntil(222, [] { return g_GamenMode == 6 && g_DispReq_Redraw == 0; });
       },
       201},
      {"the result into the detail list", "ExecBatPrint", oneFails,
       [this] {
         return Wait([this] { return ResultScreen(); }) &&
                ClickUntil(222, [] { return g_DispReq_GamenMode == 6; });
       },
       changeTo(6), 222,
       nullptr, [] { return g_GamenMode == 6 && g_DispReq_Redraw == 0; }, 201},
      {"the survey into the question", "EnumPrinter", survey, nullptr, changeTo(2), 201,
       [this] { return ctl->m_ExecDone == 1; }, nullptr, 0},
      {"the question into the outcome", "EnumPrinter", survey,
       [this] {
         return Wait([this] { return g_GamenMode == 2 && Shown(222); }) &&
                ClickUntil(222, [] { return g_DispReq_GamenMode == 1; });
       },
       changeTo(1), 223, nullptr,
       [this] { return g_GamenMode == 1 && g_GamenStep == 1 && g_DispReq_Redraw == 0 && Shown(201); }, 201},
      {"the collection into the outcome", "EnumPrinter", survey,
       [this] {
         return Wait([this] { return g_GamenMode == 2 && Shown(222); }) &&
                ClickUntil(222, [] { return g_DispReq_GamenMode == 1; });
       },
       stepDrawn(1), 201, [this] { return ctl->m_ExecDone == 1; }, nullptr, 0},
      {"the download into its result", "PDFDownload",
       R"({"replies":[{"match":{"prog":"UTL805330"},"status":500}]})", nullptr, changeTo(8), 201, nullptr,
       [this] { return g_GamenMode == 8 && g_DispReq_Redraw == 0 && Shown(201); }, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A progress redraw taken as the front thread sets its step draws the step unheld: the
    // stop is 閉じる or gone by the front thread's own redraw, and the case runs again.
    bool before = false;
    for (int attempt = 0; attempt < 5 && !before; ++attempt) {
      TearDown();
      SetUp();
      Serve(c.scenario);
      Put(&Cpelboprn::put_SoshikiKbn, "2");
      Put(&Cpelboprn::put_DLID, "12");
      HoldPoint hold(TESTHOLD_DISP_REQUEST, c.asked);
      Command(c.command);
      if (c.reach) {
        ASSERT_TRUE(c.reach()) << Log();
      }
      ASSERT_TRUE(hold.WaitHeld()) << Log();
      before = c.item != 201 || (Shown(201) && ButtonLabel(201) != Sjis("閉じる"));
      if (before) {
        ASSERT_TRUE(plat::ClickButton(Item(c.item)));
      }
    }
    ASSERT_TRUE(before) << "the screen before was never held";
    // Carried out (taken is not yet done).
    ASSERT_TRUE(Wait([] { return g_DispReq_Change == DISPREQ_NONE && g_DispReq_Redraw == DISPREQ_NONE; })) << Log();
    if (c.carried) {
      ASSERT_TRUE(Wait(c.carried)) << Log();
    } else {
      // Gone with its screen: nothing is left for the next screen to read.
      const int button = c.item == 201 ? 1 : c.item == 222 ? 2 : 3;
      const std::atomic<int>* members[] = {&ctl->m_Button1Click, &ctl->m_Button2Click, &ctl->m_Button3Click};
      const std::atomic<int32_t>* flags[] = {&g_Button1Click, &g_Button2Click, &g_Button3Click};
      EXPECT_EQ(members[button - 1]->load(), 0) << Log();
      EXPECT_EQ(flags[button - 1]->load(), DISPCLICK_NONE);
    }
    if (!c.next) {
      ASSERT_TRUE(Wait([this] { return ctl->m_ExecDone == 1; })) << Log();
      EXPECT_EQ(Requests("UTL805110").size(), 1u);  // one survey
      continue;
    }
    ASSERT_TRUE(Wait(c.next)) << Log();
    // Two more passes of the display thread: a click left over would have ended the screen.
    EXPECT_EQ(DispReq_Redraw(1), 0);
    EXPECT_EQ(DispReq_Redraw(1), 0);
    EXPECT_EQ(ctl->m_ExecDone, 0);
    if (c.close == 0) {
      ASSERT_TRUE(CloseTheResult()) << Log();
    } else {
      ASSERT_TRUE(ClickUntil(c.close, [this] { return ctl->m_ExecDone == 1; })) << Log();
    }
  }
}

// The run printing on a private CUPS server through a relay that freezes the server (SIGSTOP)
// as a chosen request reaches it: what a release and the stop button do to the threads that wait
// on it.
class RunOnFrozenCups : public BatchRun {
 protected:
  void SetUp() override {
    std::string missing = vstest::PrivateCups::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    BatchRun::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cups_.Start({"Office_A4"}), "");
    ASSERT_EQ(relay_.Start(), "");
    server_.emplace("CUPS_SERVER", relay_.socket());
  }
  // The server freezes once the first request that `match` chooses has reached it whole; nothing
  // comes back on that connection.
  void FreezeAt(std::function<bool(const vstest::RelayedRequest&)> match) {
    vstest::RelayRule rule;
    rule.match = std::move(match);
    rule.at = 1;
    rule.drop_answer = true;
    rule.hook = [this] { frozen_ = cups_.Pause() == ""; };
    relay_.Add(rule);
  }
  // A control that is about to run `scenario` on the service, the server set to freeze as
  // `match` chooses; the process's threads and descriptors counted before the control was made.
  void CountedControl(const std::string& scenario, std::function<bool(const vstest::RelayedRequest&)> match) {
    BatchRun::TearDown();
    sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, ""));
    FreezeAt(std::move(match));
    threads_ = vstest::ThreadCount();
    descriptors_ = vstest::OpenDescriptors();
    BatchRun::SetUp();
    PointAtService();
  }
  // The control released; how long its release took on the layer's clock.
  DWORD Release() {
    DWORD start = GetTickCount();
    ctl->Release();
    ctl = nullptr;
    return GetTickCount() - start;
  }
  // After the release: every thread of the control ended, the process's threads and descriptors
  // are back to their count before it, its memory balance was 0, and a next control's balance
  // stays untouched.
  void NothingRunsOn(const std::string& log) {
    EXPECT_EQ(vstest::CountLines(log, "メモリ差し引き=0"), 1) << log;
    EXPECT_TRUE(vstest::WaitUntil([&] {
      return vstest::ThreadCount() == threads_ && vstest::OpenDescriptors() == descriptors_;
    })) << vstest::ThreadCount() << " threads, " << vstest::OpenDescriptors() << " descriptors";
    BatchRun::SetUp();
    EXPECT_EQ(g_MemCount, 0);
  }
  // Once the server runs again, the next calls that find it answering settle what the frozen
  // calls left: no job of the run waits there, and none printed.
  void NothingPrinted() {
    ASSERT_EQ(cups_.Resume(), "");
    std::vector<std::string> unfinished;
    EXPECT_TRUE(vstest::WaitUntil([&] {
      DWORD needed = 0, returned = 0;
      EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned);
      return cups_.Unfinished(&unfinished) && unfinished.empty();
    })) << (unfinished.empty() ? "" : unfinished[0]);
    EXPECT_TRUE(cups_.WaitJobs(0, 0).empty());
  }

  vstest::PrivateCups cups_;
  vstest::CupsRelay relay_{cups_.socket()};
  std::optional<vstest::ScopedEnv> server_;
  vstest::ScopedEnv cupsPrint_{"VS_PLAT_PRINT", "cups"};
  std::atomic<bool> frozen_{false};
  int threads_ = 0;
  int descriptors_ = 0;
};

// A release while a document waits on the frozen server: the print fails at once, every thread
// of the control ends within the release's wait (none by force), the process's threads and
// descriptors are back to their count before the control, its memory balance is 0 and the next
// control's stays untouched; nothing prints later, and nothing was reported printed.
TEST_F(RunOnFrozenCups, AReleaseWhileADocumentWaitsOnTheFrozenServerEndsEveryThread) {
  CountedControl(Scenario({Job("J1", "Office_A4")}), vstest::RelayOp(IPP_OP_PRINT_JOB));
  Command("ExecBatPrint");
  ASSERT_TRUE(Wait([this] { return frozen_.load(); })) << Log();

  EXPECT_LT(Release(), 10000u) << "layer ms: the release's wait for its threads ran out";
  const std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "thread強制終了"), 0) << log;
  NothingRunsOn(log);
  for (const auto& [id, sts] : Reports()) EXPECT_EQ(std::count(sts.begin(), sts.end(), "1"), 0) << id;
  NothingPrinted();
}

// The stop button while a document waits on the frozen server ends the print within a poll of the
// run, not at the server's 30 s bound; the document is failed and never prints.
TEST_F(RunOnFrozenCups, TheStopButtonEndsADocumentThatWaitsOnTheFrozenServerWithinAPoll) {
  FreezeAt(vstest::RelayOp(IPP_OP_PRINT_JOB));
  Start(Scenario({Job("J1", "Office_A4")}));
  ASSERT_TRUE(Wait([this] { return frozen_.load(); })) << Log();
  vstest::FastClock slower(2);  // the second of the layer's clock is half a real one
  DWORD click = GetTickCount();
  ASSERT_TRUE(plat::ClickButton(Item(201)));
  ASSERT_TRUE(Wait([] { return g_ThreadSlots[4].Status == 4; })) << Log();
  // A third of the server's bound: far above a poll however loaded the machine, far below 30 s.
  EXPECT_LE(GetTickCount() - click, 10000u) << "layer ms; the server's bound is 30000";
  ASSERT_TRUE(Wait([this] { return ResultScreen(); })) << Log();
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].ErrCode, 176);
  for (const auto& [id, sts] : Reports()) EXPECT_EQ(std::count(sts.begin(), sts.end(), "1"), 0) << id;
  NothingPrinted();
}

// A release while the printer inventory looks up a queue's trays on the frozen server: the
// release's stop ends the lookup at once, which fails as one whose server could not be read (never
// as a queue without trays), so the inventory sends nothing and its thread ends within the
// release's wait, none by force; the threads, descriptors and memory balance are as above.
TEST_F(RunOnFrozenCups, AReleaseWhileTheInventoryLooksUpTraysOnTheFrozenServerEndsItsThread) {
  CountedControl("{}", vstest::RelayGet(".ppd"));
  Put(&Cpelboprn::put_SocietyNCD, "S1");
  Put(&Cpelboprn::put_KaishaNCD, "K1");
  Put(&Cpelboprn::put_SoshikiKbn, "2");
  Command("EnumPrinter");
  ASSERT_TRUE(Wait([this] { return frozen_.load(); })) << Log();

  EXPECT_LT(Release(), 10000u) << "layer ms: the release's wait for its threads ran out";
  const std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "thread強制終了"), 0) << log;
  EXPECT_EQ(vstest::CountLines(log, "トレイ情報無し"), 0) << log;
  NothingRunsOn(log);
  EXPECT_TRUE(Requests("UTL805120").empty());
  NothingPrinted();
}

}  // namespace
