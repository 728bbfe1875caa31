// The load-test driver: the script driver's test downloads and prints, the download's file
// naming, the load test over the stages with its two reports, the job list read from the script
// and the monitor's log lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "batprnlist.h"
#include "debuglog.h"
#include "enginerun_fixture.h"
#include "inetsvr.h"
#include "loadtest.h"
#include "logtext.h"
#include "ole.h"
#include "printjob.h"
#include "rsidatas.h"
#include "runkit.h"
#include "scenario.h"
#include "service.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "testsupport.h"
#include "threadslot.h"

namespace {

using nlohmann::ordered_json;

using vtptest::WaitFor;

// One script record.
struct Rec {
  std::string p1, p2, p3, p4;
  int i1 = 0, i2 = 0, i3 = 0, kind = 0;
};

std::string Script(const std::vector<Rec>& recs) {
  std::string text = "Version=1.0.0\r\n";
  for (const Rec& r : recs)
    text += "DataStart\r\nparam1=\"" + r.p1 + "\"\r\nparam2=\"" + r.p2 + "\"\r\nparam3=\"" + r.p3 +
            "\"\r\nparam4=\"" + r.p4 + "\"\r\niparam1=" + std::to_string(r.i1) + "\r\niparam2=" +
            std::to_string(r.i2) + "\r\niparam3=" + std::to_string(r.i3) + "\r\niparam4=" +
            std::to_string(r.kind) + "\r\nDataEnd\r\n";
  return text;
}

// A routine that ends its thread, run on a thread of its own.
class Routine {
 public:
  explicit Routine(void (*fn)()) : thread_([this, fn] {
    fn();
    done_ = true;
  }) {}
  ~Routine() {
    if (thread_.joinable()) thread_.join();
  }
  bool Ended(int seconds) { return WaitFor([this] { return done_.load(); }, seconds); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class LoadTest : public vtptest::EngineRun {
 protected:
  LoadTest() : EngineRun(vstest::kThreadClockFactor) {}
  void SetUp() override {
    EngineRun::SetUp();
    if (HasFatalFailure()) return;
    LoadTest_SetFolder("");
    mkdir(LoadTest_Folder().c_str(), 0700);
  }
  void TearDown() override {
    g_TestRunState = 2;
    for (int s = 0; s <= 3; s++) {
      g_ThreadSlots[s].StopRequest = 1;
      if (g_ThreadSlots[s].hThread.load() != nullptr) {
        EXPECT_TRUE(WaitFor([s] { return g_ThreadSlots[s].Status == 4 || g_ThreadSlots[s].Status == 0; }, 120)) << s;
      }
    }
    EngineRun::TearDown();
  }

  void Serve(const std::string& scenario) {
    sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, ""));
  }
  // The control's settings in slots 1-3 (slot 0 has none).
  void SlotsToService() {
    for (int s = 1; s <= 3; s++) {
      ThreadSlot& t = g_ThreadSlots[s];
      strcpy(t.ComServer, "127.0.0.1");
      t.ComServer_Port = sim_->port();
      t.ConnectTimeOut = 600;
      t.Error_RetryCount = 2;
      t.Error_RetryWaitTime = 1000;
      strcpy(t.UserID, "u1");
      strcpy(t.JobID, "42");
    }
  }
  void WriteScript(const std::vector<Rec>& recs) { vstest::WriteFile(LoadTest_Folder() + "/bt_cmd.txt", Script(recs)); }
  Rec ServerRec() {
    Rec r;
    r.p2 = "127.0.0.1";
    r.i2 = sim_->port();
    r.kind = 99;
    return r;
  }
  std::string Pdf(const std::string& title, int pages) {
    servicesim::PdfLayout layout;
    layout.pages = pages;
    layout.title = title;
    return servicesim::MakePdf(layout);
  }

};

// A download-only record creates nothing and keeps the server's file name; create, download and
// print prints the downloaded data on the named printer; a printer the engine does not carry is
// logged and the file still goes to PrintOut under that name; a record whose path does not fit
// the slot is not run rather than sent cut, nor is the download of a creation whose reply names
// such a path. The proxy password stays out of the log.
TEST_F(LoadTest, ScriptDrivesDownloadsAndPrints) {
  const std::string pdf = Pdf("J2", 2);
  vstest::WriteFile(dir_.file("j2.pdf"), pdf);
  const std::string madeLong = "/rsi/" + std::string(251, 'm');
  Serve(ordered_json{{"jobs",
                      {{{"PrnReqID", "J2"}},
                       {{"PrnReqID", "J3"}, {"make", {{"status", "1"}, {"filePath", madeLong}}}}}},
                     {"replies",
                      {{{"match", {{"prog", "UTL805310"}, {"FilePath", "/srv/one/J1.rsi"}}}, {"data", "J1-DATA"}},
                       {{"match", {{"prog", "UTL805310"}, {"FilePath", "/rsi/J2.rsi"}}}, {"data_file", dir_.file("j2.pdf")}}}}}
            .dump());
  Rec proxy;
  proxy.p2 = "proxy.invalid";
  proxy.p3 = "puser";
  proxy.p4 = "s3cretPw";
  proxy.i1 = 0;  // direct: the proxy is only recorded
  proxy.i2 = 8080;
  proxy.kind = 98;
  Rec download{"T-load", "/srv/one/J1.rsi", "u7", "", 0, 1, 0, 11};
  Rec full{"T-full", "J2", "u8", "Back Office", 257, 1, 0, 13};
  Rec local{"T-local", "Nowhere", dir_.file("j2.pdf"), "", 256, 1, 0, 0};
  Rec longPath{"T-long", "/srv/" + std::string(251, 'z'), "u9", "", 0, 1, 0, 11};  // never sent cut
  Rec longMade{"T-longmade", "J3", "u10", "", 0, 1, 0, 12};
  WriteScript({ServerRec(), proxy, download, full, longPath, longMade, local});
  g_TestRunState = 1;
  Routine run(RunTestCommandFile);
  ASSERT_TRUE(run.Ended(120));

  const std::string folder = LoadTest_Folder() + "/DownLoadRSI/";
  EXPECT_EQ(vstest::ReadFile(folder + "J1.rsi"), "J1-DATA");
  EXPECT_EQ(vstest::ReadFile(folder + "J2.rsi"), pdf);
  std::vector<std::string> creations;
  std::vector<std::string> users;
  for (const servicesim::ServiceRequest& r : sim_->Requests()) {
    if (r.action == "Batch.action") creations.push_back(r.Form("printid") + "/" + r.Form("userid"));
    if (r.prog == "UTL805310") users.push_back(r.Form("userid"));
    EXPECT_EQ(r.rawBody.find(std::string(64, 'm')), std::string::npos) << r.rawBody;
  }
  EXPECT_EQ(creations, (std::vector<std::string>{"J2/u8", "J3/u10"}));
  EXPECT_EQ(users, (std::vector<std::string>{"u7", "u8"}));
  EXPECT_EQ(vstest::CountLines(Log(), "T-long param2が長すぎるため実行しません 256Byte param2=" + longPath.p2), 1);
  EXPECT_EQ(vstest::CountLines(
                Log(), "T-longmade 印刷データ作成 ファイルパスが長すぎるため実行しません 256Byte filePath=" + madeLong),
            1);
  EXPECT_EQ(vstest::CountLines(Log(), "T-longmade 印刷データダウンロード開始"), 0);

  // The engine printer is found by its name and its bin is set.
  std::vector<plat::EmbeddedJob> jobs = plat::EmbeddedJobs("Back Office");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].record["pages"], "2");
  EXPECT_EQ(jobs[0].record["bin"], "257");
  EXPECT_TRUE(plat::EmbeddedJobs("Office A4").empty());

  const std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "サーバー設定 addr=127.0.0.1 port=" + std::to_string(sim_->port()) + " HttpOrHttps=0"), 1);
  EXPECT_EQ(vstest::CountLines(log, "プロキシ設定"), 1);
  EXPECT_EQ(vstest::CountLines(log, "puser"), 1);
  EXPECT_EQ(log.find("s3cretPw"), std::string::npos);
  EXPECT_EQ(vstest::CountLines(log, "CoReportsの初期化=0"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成終了"), 2);
  EXPECT_EQ(vstest::CountLines(log, "T-full 印刷データ作成終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "T-full 結果=0"), 1);
  EXPECT_EQ(vstest::CountLines(log, "プリンターが見つかりません。内部エラーです"), 1);
  EXPECT_EQ(vstest::CountLines(log, "T-local PrintOut開始"), 1);
  EXPECT_EQ(vstest::CountLines(log, "初期化されたか、処理キャンセルされました"), 0);
  EXPECT_EQ(g_InetLogOn.load(), 0);
}

// The file name comes from the last part of the server's path only; a name that is no file
// name, a file that cannot be made, and a link in its place give 99 and leave the slot's file
// name as it was.
TEST_F(LoadTest, DownloadFileNaming) {
  Serve(ordered_json{{"replies", {{{"match", {{"prog", "UTL805310"}}}, {"data", "BODY"}}}}}.dump());
  g_LoadTestSettings = LoadTestSettings{};
  strcpy(g_LoadTestSettings.ServerAddr, "127.0.0.1");
  g_LoadTestSettings.ServerPort = sim_->port();
  const std::string folder = LoadTest_Folder() + "/DownLoadRSI";
  mkdir(folder.c_str(), 0700);
  vstest::WriteFile(dir_.file("outside"), "KEEP");
  ASSERT_EQ(symlink(dir_.file("outside").c_str(), (folder + "/link.rsi").c_str()), 0);
  mkdir((folder + "/adir").c_str(), 0700);

  const struct {
    const char* path;
    int result;
    const char* file;  // in the download folder, when made
  } cases[] = {
      {"..\\up\\x\\ok.rsi", 0, "ok.rsi"},
      {"/a/b/", 99, nullptr},
      {"/a/..", 99, nullptr},
      {"/a/.", 99, nullptr},
      {"", 99, nullptr},
      {"/a/link.rsi", 99, nullptr},
      {"/a/adir", 99, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    strcpy(g_ThreadSlots[0].TestFileName, "before");
    EXPECT_EQ(TestDownloadRsi(0, "u1", c.path), c.result);
    if (c.file) {
      EXPECT_EQ(std::string(g_ThreadSlots[0].TestFileName), folder + "/" + c.file);
      EXPECT_EQ(vstest::ReadFile(folder + "/" + c.file), "BODY");
    } else {
      EXPECT_STREQ(g_ThreadSlots[0].TestFileName, "before");
    }
  }
  EXPECT_EQ(vstest::ReadFile(dir_.file("outside")), "KEEP");
  EXPECT_FALSE(vstest::Exists(LoadTest_Folder() + "/up"));
}

// The test folder under a root with a Japanese name is that name in the code page, and its
// files are named by their characters on disk. A root the code page cannot hold leaves the
// driver without a folder, and the log says why, rather than a folder with "?" in its name.
TEST_F(LoadTest, TheFolderFollowsTheRootsNameOrIsRefused) {
  Serve(ordered_json{{"replies", {{{"match", {{"prog", "UTL805310"}}}, {"data", "BODY"}}}}}.dump());
  g_LoadTestSettings = LoadTestSettings{};
  strcpy(g_LoadTestSettings.ServerAddr, "127.0.0.1");
  g_LoadTestSettings.ServerPort = sim_->port();
  {
    vstest::ScopedEnv root("VS_PLAT_ROOT", dir_.file("請求書ソ"));
    EXPECT_EQ(LoadTest_Folder(), dir_.path() + "/\x90\xbf\x8b\x81\x8f\x91\x83\x5c/ActiveXTestN");
    EXPECT_EQ(TestDownloadRsi(0, "u1", "/a/\x95\x5c.rsi"), 0);  // 表.rsi
    EXPECT_EQ(vstest::ReadFile(dir_.file("請求書ソ/ActiveXTestN/DownLoadRSI/表.rsi")), "BODY");
  }
  {
    vstest::ScopedEnv root("VS_PLAT_ROOT", dir_.file("x〜"));
    EXPECT_EQ(LoadTest_Folder(), "");
    EXPECT_EQ(TestDownloadRsi(0, "u1", "/a/b.rsi"), LOADTEST_FILE_FAILED);
    EXPECT_GE(vstest::CountLines(Log(), "負荷テストフォルダ名にShift-JISで表せない文字"), 1);
    EXPECT_FALSE(vstest::Exists(dir_.file("x?")));
  }
}

// The load test: the list thread, then the stages in slots 1-3, each with its own slot's
// settings (slot 0 has none), and the two reports with one line per job.
TEST_F(LoadTest, LoadTestReports) {
  ordered_json jobs = ordered_json::array();
  for (const char* id : {"L1", "L2", "L3"})
    jobs.push_back({{"PrnReqID", id},
                    {"TantoNCD", "T1"},
                    {"PrnName", "Office A4"},
                    {"TrayNo", "1"},
                    {"TrayName", "Upper"},
                    {"Duplex", "1"},
                    {"Orientation", "1"},
                    {"PrnSts", "0"},
                    {"pdf", {{"pages", 1}, {"title", id}}}});
  Serve(ordered_json{{"jobs", jobs}}.dump());
  SlotsToService();
  g_TestRunState = 1;
  Routine run(LoadTestMain);
  ASSERT_TRUE(run.Ended(240));

  EXPECT_EQ(plat::EmbeddedJobs("Office A4").size(), 3u);
  const std::string log = Log();
  for (const char* line : {"一括印刷リスト取得スレッド作成 0", "印刷データ作成スレッド作成 0",
                           "印刷データダウンロードスレッド作成 0", "印刷データ印刷スレッド作成 0",
                           "印刷データ作成スレッド終了", "印刷データダウンロードスレッド終了",
                           "印刷データ印刷スレッド終了", "一括印刷テスト　負荷テスト終了"})
    EXPECT_EQ(vstest::CountLines(log, line), 1) << line;

  const std::string summaryHeader =
      "負荷テスト開始時刻,負荷テスト終了時刻,負荷テスト時間(ms),RSIデータ作成開始時刻（総合）,"
      "RSIデータ作成終了時刻（総合）,RSIデータ作成時間（総合ms）,RSIデータダウンロード開始時刻（総合）,"
      "RSIデータダウンロード終了時刻（総合）,RSIデータダウンロード時間（総合ms）,RSIデータ印刷開始時刻（総合）,"
      "RSIデータ印刷終了時刻（総合）,RSIデータ印刷時間（総合ms）";
  const std::string jobHeader =
      "タイトル,エラーコード,印刷リクエストID,RSIデータ作成開始時刻,RSIデータ作成終了時刻,RSIデータ作成時間(ms),"
      "RSIデータダウンロード開始時刻,RSIデータダウンロード終了時刻,RSIデータダウンロード待ち時間(ms),"
      "RSIデータダウンロード時間(ms),RSIデータバイト(Byte),RSIデータ印刷開始時刻,RSIデータ印刷終了時刻,"
      "RSIデータ読込＋印刷時間(ms),RSIデータ読込時間(ms),RSIデータ印刷時間(ms)";
  EXPECT_EQ(vstest::CountLines(log, summaryHeader), 1);
  EXPECT_EQ(vstest::CountLines(log, jobHeader), 1);

  const std::string t = "\"\\d+/\\d+/\\d+ \\d+:\\d+:\\d+\\.\\d+\",";
  const std::string n = "-?\\d+,";
  // Start and end of the test, its time, then each stage's run times (all of them ran).
  const std::regex summary(t + t + n + "(\"20\\d\\d/\\d+/\\d+ \\d+:\\d+:\\d+\\.\\d+\"," + t + n + "){3}$");
  const std::regex job("\"[^\"]*\"," + n + "(L[123])," + t + t + n + t + t + n + n + "([1-9]\\d*)," + t + t + n + n + n +
                       "$");
  int summaries = 0, jobLines = 0;
  std::vector<std::string> ids;
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    std::smatch m;
    if (std::regex_search(line, summary)) summaries++;
    if (std::regex_search(line, m, job)) {
      jobLines++;
      ids.push_back(m[1]);
      EXPECT_NE(line.find(",0," + std::string(m[1]) + ","), std::string::npos) << line;  // ErrCode 0
    }
  }
  EXPECT_EQ(summaries, 1);
  EXPECT_EQ(ids, (std::vector<std::string>{"L1", "L2", "L3"}));
  // The report is written after the test's end line.
  EXPECT_LT(log.find("一括印刷テスト　負荷テスト終了"), log.find(jobHeader));
}

// A stop while the stages run reaches every stage (a stop of the release already asked for stays
// as it is), and the reports wait for the stages to end: each shows its end, the job whose
// creation was cut short is not made, and nothing runs on behind the reset slots.
TEST_F(LoadTest, AStopEndsEveryStageBeforeTheReports) {
  ordered_json jobs = ordered_json::array();
  for (const char* id : {"L1", "L2", "L3"})
    jobs.push_back({{"PrnReqID", id}, {"PrnName", "Office A4"}, {"pdf", {{"pages", 1}, {"title", id}}}});
  Serve(ordered_json{{"jobs", jobs},
                     {"replies", {{{"match", {{"prog", "Batch.action"}, {"printid", "L2"}}}, {"delay_ms", 3600000}}}}}
            .dump());
  SlotsToService();
  g_TestRunState = 1;
  Routine run(LoadTestMain);
  auto made = [this](const char* id) {
    int n = 0;
    for (const servicesim::ServiceRequest& r : sim_->Requests()) n += r.action == "Batch.action" && r.Form("printid") == id;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return made("L2") == 1; }, 60));
  ASSERT_TRUE(WaitFor([this] { return vstest::CountLines(Log(), "印刷データ印刷スレッド作成 0") == 1; }, 60));
  // The print stage is stopped as the control's release stops it.
  ThreadSlot_RequestStop(3, THREADSLOT_STOP_RELEASE);
  ASSERT_TRUE(WaitFor([this] { return vstest::CountLines(Log(), "印刷データ印刷スレッド終了") == 1; }, 60));

  std::atomic<bool> watching{true};
  std::atomic<int> lowered{0};
  std::thread watch([&] {
    while (watching) {
      int v = g_ThreadSlots[3].StopRequest;
      if (v != THREADSLOT_STOP_RELEASE && v != 0) lowered = v;
    }
  });
  g_TestRunState = 2;
  bool ended = run.Ended(120);
  watching = false;
  watch.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(lowered, 0);

  const std::string log = Log();
  const size_t end = log.find("一括印刷テスト　負荷テスト終了");
  ASSERT_NE(end, std::string::npos);
  for (const char* line : {"印刷データ作成スレッド終了", "印刷データダウンロードスレッド終了", "DataMakeスレッド 終了指示の為、終了"}) {
    EXPECT_EQ(vstest::CountLines(log, line), 1) << line;
    EXPECT_LT(log.find(line), end) << line;
  }
  // Every stage's run times are in the summary: three real start and end times.
  const std::string t = "\"20\\d\\d/\\d+/\\d+ \\d+:\\d+:\\d+\\.\\d+\",";
  EXPECT_TRUE(std::regex_search(log, std::regex(t + t + "-?\\d+,(" + t + t + "\\d+,){3}"))) << log;
  EXPECT_EQ(made("L3"), 0);
  std::vector<BatPrnJob> list = vtprun::ListJobs();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_NE(list[1].ErrCode, 0);  // cut short by the stop
  for (int s = 1; s <= 3; s++) EXPECT_EQ(g_ThreadSlots[s].Status, 0) << s;
}

// A stage ended by force never records its end: the wait after a stop gives up on it, and the
// driver still ends with its reports rather than wait for it for ever.
TEST_F(LoadTest, AStopDoesNotWaitForEverForAStageEndedByForce) {
  Serve(ordered_json{{"jobs", {{{"PrnReqID", "L1"}, {"PrnName", "Office A4"}, {"pdf", {{"pages", 1}}}}}},
                     {"replies", {{{"match", {{"prog", "Batch.action"}}}, {"delay_ms", 3600000}}}}}
            .dump());
  SlotsToService();
  g_TestRunState = 1;
  Routine run(LoadTestMain);
  ASSERT_TRUE(WaitFor([this] { return vstest::CountLines(Log(), "印刷データ印刷スレッド作成 0") == 1; }, 60));
  // The print stage waits for the job that is being made; ended by force, it unwinds at its next
  // wait without a word of its end.
  ASSERT_TRUE(TerminateThread(g_ThreadSlots[3].hThread, 0));
  g_TestRunState = 2;
  bool ended = run.Ended(120);
  if (!ended) g_ThreadSlots[3].Status = 4;  // lets a driver that waits for it end after all
  ASSERT_TRUE(ended);
  const std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "一括印刷テスト　負荷テスト終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成スレッド終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ印刷スレッド終了"), 0);
}

// The job list and the store limits from the script; the test server is each job's print server.
// A value a job sends or prints on is never cut: as in the list, the job fails with its code.
TEST_F(LoadTest, ReadTestCommandFileFillsTheList) {
  Serve("{}");
  Rec a{"Title A", "R1", "T9", "Office A4", 2, 0, 0, 15};
  Rec b{"Title B", std::string(128, 'x'), "T8", "Back Office", 1, 0, 0, 15};
  Rec c{"Title C", "R3", std::string(64, 't'), "Back Office", 1, 0, 0, 15};
  Rec d{"Title D", "R4", "T7", std::string(64, 'p'), 1, 0, 0, 15};
  Rec e{"Title E", std::string(127, 'y'), std::string(63, 'u'), std::string(63, 'q'), 1, 0, 0, 15};
  Rec limits{"", "", "", "", 7, 123456, 0, 16};
  WriteScript({ServerRec(), a, limits, b, c, d, e});
  EXPECT_EQ(ReadTestCommandFile(), 0);

  std::vector<BatPrnJob> got = vtprun::ListJobs();
  ASSERT_EQ(got.size(), 5u);
  const struct {
    const char* id;
    int code;
  } expected[] = {{"R1", 0}, {"", 132}, {"R3", 179}, {"R4", 95}, {"", 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (i != 4) {
      EXPECT_STREQ(got[i].PrnReqID, expected[i].id);
    }
    EXPECT_EQ(got[i].ErrCode, expected[i].code);
  }
  EXPECT_EQ(got[1].ResSendState, 4);  // never reported without its identifier
  EXPECT_STREQ(got[2].TantoNCD, "");
  EXPECT_STREQ(got[3].PrnName, "");
  EXPECT_EQ(std::string(got[4].PrnReqID), std::string(127, 'y'));
  EXPECT_EQ(std::string(got[4].TantoNCD), std::string(63, 'u'));
  EXPECT_EQ(std::string(got[4].PrnName), std::string(63, 'q'));
  EXPECT_EQ(vstest::CountLines(Log(), "印刷リクエストIDが長すぎるため除外 128Byte PrnReqID=" + b.p2 + " idx=3"), 1);
  EXPECT_EQ(vstest::CountLines(Log(), "担当者コードが長すぎるため印刷不可 64Byte TantoNCD=" + c.p3 + " PrnReqID=R3"), 1);
  EXPECT_STREQ(got[0].PrnReqID, "R1");
  EXPECT_STREQ(got[0].TantoNCD, "T9");
  EXPECT_STREQ(got[0].PrnName, "Office A4");
  EXPECT_EQ(got[0].TrayNo, 2);
  EXPECT_STREQ(got[0].Title, "Title A");
  EXPECT_STREQ(got[0].PrnSvrName, "127.0.0.1");
  EXPECT_EQ(vstest::Cp932ToUtf8(got[0].TrayName), "トレイ名称");
  RSIDatas_Lock();
  EXPECT_EQ(g_RSIDatasMaxCount, 7);
  EXPECT_EQ(g_RSIDatasMaxSize, 123456u);
  RSIDatas_Unlock();

  // A test server address too long to be a job's print server fails every job.
  Rec server = ServerRec();
  server.p2 = "http://127.0.0.1:" + std::to_string(sim_->port()) + "/" + std::string(128, 'a');
  WriteScript({server, a});
  EXPECT_EQ(ReadTestCommandFile(), 0);
  got = vtprun::ListJobs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ErrCode, 181);
  EXPECT_STREQ(got[0].PrnSvrName, "");

  // A missing script leaves an empty list.
  unlink((LoadTest_Folder() + "/bt_cmd.txt").c_str());
  EXPECT_EQ(ReadTestCommandFile(), 0);
  EXPECT_EQ(g_BatPrnList, nullptr);
}

// The monitor waits for the run, logs the counters every 100 ms and ends on state 2.
TEST_F(LoadTest, MonitorLogsCounters) {
  Routine run(PdhMonitorProc);
  g_TestRunState = 1;
  ASSERT_TRUE(WaitFor([this] { return vstest::CountLines(Log(), "Processor Time = ") >= 2; }, 60));
  g_TestRunState = 2;
  ASSERT_TRUE(run.Ended(60));
  const std::regex line("Processor Time = \\d+\\.\\d Privileged Time = \\d+\\.\\d mem=[1-9]\\d*");
  const std::string log = Log();
  EXPECT_TRUE(std::regex_search(log, line)) << log;
}

// The scripted list request runs in a sub-thread of the caller's slot, with that slot's settings.
TEST_F(LoadTest, ListRequestUsesTheCallersSlot) {
  Serve(ordered_json{{"jobs", {{{"PrnReqID", "D1"}}, {{"PrnReqID", "D2"}}}}}.dump());
  SlotsToService();
  EXPECT_EQ(RequestBatPrnListDummy(2), 0);
  EXPECT_EQ(vtprun::ListJobs().size(), 2u);
}

}  // namespace

namespace {

// With no script the driver waits while the run goes on and ends, with its line, once it stops.
TEST_F(LoadTest, DriverWithoutScriptEndsWhenTheRunStops) {
  g_TestRunState = 1;
  Routine run(RunTestCommandFile);
  ASSERT_TRUE(WaitFor([this] { return vstest::CountLines(Log(), "CoReportsの初期化=0") == 1; }, 60));
  EXPECT_FALSE(run.Ended(0));
  g_TestRunState = 0;
  ASSERT_TRUE(run.Ended(60));
  EXPECT_EQ(vstest::CountLines(Log(), "初期化されたか、処理キャンセルされました"), 1);
}

}  // namespace
