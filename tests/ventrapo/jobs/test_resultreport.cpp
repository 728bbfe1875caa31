// The print result report against the simulated service: the body of each report, the reply
// turned into the job's code, the stage's end, its wait for jobs of earlier stages, a stop, and
// a print server that would leave HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batprnlist.h"
#include "debuglog.h"
#include "errorcodes.h"
#include "httpserver.h"
#include "logtext.h"
#include "reqform.h"
#include "resultreport.h"
#include "runkit.h"
#include "scenario.h"
#include "service.h"
#include "sharedmem.h"
#include "testca.h"
#include "testsupport.h"
#include "threadslot.h"

namespace {

using servicesim::ParseScenario;
using servicesim::ServiceSim;

const int kSlot = 5;

bool WaitReal(const std::function<bool()>& pred, int ms) {
  for (int i = 0; i < ms; i++) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

BatPrnJob Job(const char* id, int err, int printState, int pages, const char* tanto = "T1") {
  BatPrnJob j;
  memset(&j, 0, sizeof(j));
  snprintf(j.PrnReqID, sizeof(j.PrnReqID), "%s", id);
  snprintf(j.TantoNCD, sizeof(j.TantoNCD), "%s", tanto);
  j.ErrCode = err;
  j.DataMakeState = 4;
  j.DataLoadState = err == 0 ? 4 : 0;
  j.PrintState = printState;
  j.PrnPage = pages;
  return j;
}

BatPrnJob Marker(const char* id, int code) {
  BatPrnJob j = Job(id, code, 4, 0);
  j.PathRegState = j.DataLoadState = j.ResSendState = 4;
  return j;
}

std::string Body(const char* tanto, const char* id, int sts, int pages) {
  return std::string("userid=u%261&param={'ProgID':'UTL805320','RequestVersion':'0100','TantoNCD':'") + tanto +
         "','PrnReqID':'" + id + "','PrnSts':" + std::to_string(sts) + ",'PrnPage':" + std::to_string(pages) +
         "}&checksum=" + g_ReqFormChecksum;
}

class ResultReport : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ThreadSlots_Clear();
    SharedMem_Init();
  }
  void TearDown() override {
    SharedMem_Term();
    ThreadSlots_Clear();
    SetDebugLogFolder("");
  }
  static void Slot(int port, int https = 0) {
    ThreadSlot& s = g_ThreadSlots[kSlot];
    strcpy(s.ComServer, "127.0.0.1");
    s.ComServer_Port = port;
    s.ComServer_HttpOrHttps = https;
    s.ProxyMode = 0;
    s.ConnectTimeOut = 600;
    s.Error_RetryCount = 1;
    s.Error_RetryWaitTime = 5000;
    strcpy(s.UserID, "u&1");
  }
  static std::vector<BatPrnJob> Jobs() { return vtprun::ListJobs(); }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::TempDir dir_;
  vstest::FastClock clock_{vstest::kThreadClockFactor};
};

// One job per kind of reply, reported in one run of the stage; markers are never reported.
TEST_F(ResultReport, EachJobIsReportedOnceAndTheReplyDecidesItsCode) {
  struct Case {
    const char* id;
    int err;        // the job's code before the report
    int pages;
    const char* rule;  // how the service answers this job's report ("" : {"StatusCode":"0"})
    int prnSts;     // sent
    int errAfter;
  };
  // A printed job whose report the service did not accept, however the report ended, says so
  // (and is named in the log): the service lists it again, and it must not be printed twice.
  const int unrecorded = ERR_RESULT_UNRECORDED;
  const Case cases[] = {
      {"OK3", 0, 3, "", 1, 0},
      {"F176", 176, 0, R"("json": {"StatusCode": "-80"})", 9, 176},
      {"REFUSED", 0, 1, R"("json": {"StatusCode": "1"})", 1, unrecorded},
      {"F95REFUSED", 95, 0, R"("json": {"StatusCode": "1"})", 9, 60},
      {"NOCODE", 0, 1, R"("json": {"Other": "0"})", 1, unrecorded},
      {"HTML", 0, 1, R"("body": "<html>error</html>")", 1, unrecorded},
      {"RANGE", 0, 1, R"("json": {"StatusCode": "-4294967296"})", 1, unrecorded},
      // A status that is no number is no acceptance, though it reads as 0 to atoi.
      {"NULL", 0, 1, R"("json": {"StatusCode": null})", 1, unrecorded},
      {"BLANK", 0, 1, R"("json": {"StatusCode": ""})", 1, unrecorded},
      {"WORD", 0, 1, R"("json": {"StatusCode": "abc"})", 1, unrecorded},
      {"TRUE", 0, 1, R"("json": {"StatusCode": true})", 1, unrecorded},
      {"TAIL", 0, 1, R"("json": {"StatusCode": "0x"})", 1, unrecorded},
      {"EMPTY", 0, 1, R"("body": "")", 1, unrecorded},
      {"CUT", 12, 0, R"("cut_at": 5)", 9, -20},
      {"DROP", 0, 2, R"("drop": true)", 1, unrecorded},
      {"E500", 0, 2, R"("status": 500, "body": "")", 1, unrecorded},
      {"E503", 0, 2, R"("status": 503)", 1, 0},  // the HTTP status is not judged
  };
  const int count = sizeof(cases) / sizeof(cases[0]);
  std::string rules;
  for (const Case& c : cases) {
    if (c.rule[0] == 0) continue;
    if (!rules.empty()) rules += ",";
    rules += std::string(R"({"match": {"prog": "UTL805320", "PrnReqID": ")") + c.id + "\"}, " + c.rule + "}";
  }
  ServiceSim sim(ParseScenario(std::string(R"({"replies": [)") + rules + "]}", ""));
  Slot(sim.port());
  BatPrnJob marker = Marker("ERROR_ZEIMU", 171);
  BatPrnList_Add(&marker);
  for (const Case& c : cases) {
    BatPrnJob j = Job(c.id, c.err, c.err == 0 ? 4 : 0, c.pages, "O'R");
    BatPrnList_Add(&j);
  }

  EXPECT_EQ(ComiMain(kSlot), 0);

  auto reqs = sim.Requests();
  ASSERT_EQ((int)reqs.size(), count);
  auto jobs = Jobs();
  EXPECT_EQ(jobs[0].ErrCode, 171);
  std::string log = Log();
  for (int i = 0; i < count; i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.id);
    EXPECT_EQ(reqs[i].path, "/Ruvix/print/BatchMain.action");
    EXPECT_EQ(reqs[i].rawBody, Body("O\\'R", c.id, c.prnSts, c.pages));
    const BatPrnJob& j = jobs[1 + i];
    EXPECT_EQ(j.ErrCode, c.errAfter);
    EXPECT_EQ(j.ResSendState, 4);
    EXPECT_EQ(j.ErrTime.wYear, 0);
    EXPECT_EQ(vstest::CountLines(log, std::string("Comiスレッド 結果未送信 PrnReqID=") + c.id + "\r"),
              c.errAfter == unrecorded ? 1 : 0);
  }
  EXPECT_EQ(vstest::CountLines(log, "結果送信開始"), count);
  EXPECT_EQ(vstest::CountLines(log, "結果送信終了 "), count);
  EXPECT_EQ(vstest::CountLines(log, "結果送信 StatusCode=-80"), 1);
  EXPECT_EQ(vstest::CountLines(log, "受信データが途中で途切れたため破棄 障害コード=5 受信=5Byte"), 1);
  EXPECT_EQ(vstest::CountLines(log, "StatusCodeが数値でないか範囲外のため無効"), 6);
  EXPECT_EQ(vstest::CountLines(log, "Comiスレッド 共有メモリ書き込み =0"), count);
  EXPECT_EQ(vstest::CountLines(log, "Comスレッド 送信するデータもなく、未処理のデータもない為終了"), 1);
}

TEST_F(ResultReport, NothingToReportEndsAtOnce) {
  ServiceSim sim(ParseScenario("{}", ""));
  Slot(sim.port());
  BatPrnJob a = Marker("ERROR_ZEIMU", 171), b = Marker("INFO_ZANDAKA", 178);
  BatPrnList_Add(&a);
  BatPrnList_Add(&b);
  EXPECT_EQ(ComiMain(kSlot), 0);
  EXPECT_EQ(sim.Requests().size(), 0u);
  EXPECT_EQ(vstest::CountLines(Log(), "送信するデータもなく、未処理のデータもない為終了"), 1);
}

// A job still in an earlier stage holds the stage until it is printed, then it is reported.
TEST_F(ResultReport, WaitsForJobsOfEarlierStages) {
  ServiceSim sim(ParseScenario("{}", ""));
  Slot(sim.port());
  BatPrnJob done = Job("DONE", 0, 4, 1), later = Job("LATER", 0, 0, 0);
  BatPrnList_Add(&done);
  BatPrnList_Add(&later);

  ASSERT_EQ(Make_ThreadComi(kSlot), 0);
  ASSERT_TRUE(WaitReal([&] { return sim.Requests().size() == 1; }, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // some hundred passes of the loop
  EXPECT_NE(g_ThreadSlots[kSlot].Status, 4);

  // The print stage finishes the job.
  DataListNode* ref = nullptr;
  int32_t uqid = 0;
  ASSERT_EQ(BatPrnList_Take(BATPRN_FIND_PRINT, &ref, &uqid), -1);
  BatPrnJob j;
  ASSERT_EQ(BatPrnList_Read(ref, &j, uqid), 0);
  j.PrnPage = 2;
  j.PrintState = 4;
  ASSERT_EQ(BatPrnList_Write(ref, &j, uqid), 0);

  ASSERT_TRUE(WaitReal([] { return g_ThreadSlots[kSlot].Status == 4; }, 20000));
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].Param("PrnReqID"), "LATER");
  EXPECT_EQ(reqs[1].Param("PrnSts"), "1");
  EXPECT_EQ(reqs[1].Param("PrnPage"), "2");
  EXPECT_EQ(Jobs()[1].ResSendState, 4);
}

// After a stop the stage still reports every job whose printing has ended, under the runner as
// before, and leaves alone what the stop cut short and what no stage finished. Here the stop is
// the control's release, which cancels each report: each is cut off and its job named in the
// log as unreported; the printed one says it printed, the failed one has the runner's code.
TEST_F(ResultReport, AStopStillReportsEveryFinishedJobThenEnds) {
  ServiceSim sim(ParseScenario(R"({"replies": [{"delay_ms": 600000}]})", ""));
  Slot(sim.port());
  BatPrnJob jobs[] = {Job("A", 0, 4, 1), Job("CUT", -9, 0, 0), Job("B", 95, 4, 1), Job("UNPRINTED", 0, 0, 0)};
  for (auto& j : jobs) BatPrnList_Add(&j);
  g_ThreadSlots[kSlot].StopRequest = THREADSLOT_STOP_RELEASE;
  EXPECT_EQ(ComiMain(kSlot), 0);
  struct Want {
    int code, state;
  } want[] = {{ERR_RESULT_UNRECORDED, 4}, {-9, 0}, {-10, 4}, {0, 0}};
  auto ended = Jobs();
  ASSERT_EQ(ended.size(), 4u);
  for (size_t i = 0; i < ended.size(); i++) {
    EXPECT_EQ(ended[i].ErrCode, want[i].code) << ended[i].PrnReqID;
    EXPECT_EQ(ended[i].ResSendState, want[i].state) << ended[i].PrnReqID;
  }
  // Each finished job's report reached the service once. A report cut off by force may still
  // be on its way to the service when the next one arrives, so they come in either order.
  std::multiset<std::string> reported;
  for (const auto& r : sim.Requests()) reported.insert(r.Param("PrnReqID"));
  EXPECT_EQ(reported, (std::multiset<std::string>{"A", "B"}));
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "Comiサブスレッド強制終了"), 2);
  EXPECT_EQ(vstest::CountLines(log, "Comiスレッド 結果未送信 PrnReqID=A"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Comiスレッド 結果未送信 PrnReqID=B"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Comiスレッド 終了指示受信 印刷を終えたデータの結果送信後に終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Comiスレッド 終了指示の為、終了"), 1);
}

// A job's print server takes its report, except off HTTPS: then the report goes to ComServer.
TEST_F(ResultReport, PrintServerNeverLeavesHttps) {
  ServiceSim prnSvr(ParseScenario("{}", ""));
  std::string prnSvrName = "http://127.0.0.1:" + std::to_string(prnSvr.port()) + "/Ruvix/print";

  vstest::HttpTestServer plain;
  plain.SetReply({200, "", {}, R"({"StatusCode":"0"})"});
  Slot(plain.port(), 0);
  BatPrnJob a = Job("A", 0, 4, 1);
  snprintf(a.PrnSvrName, sizeof(a.PrnSvrName), "%s", prnSvrName.c_str());
  BatPrnList_Add(&a);
  EXPECT_EQ(ComiMain(kSlot), 0);
  EXPECT_EQ(prnSvr.Requests().size(), 1u);
  EXPECT_EQ(plain.RequestCount(), 0u);

  vstest::TestCa ca("list-result");
  vstest::ScopedEnv trust("VS_PLAT_CA_FILE", ca.ca_file());
  vstest::HttpTestServer tls(ca.IssueServer());
  tls.SetReply({200, "", {}, R"({"StatusCode":"0"})"});
  SharedMem_Reset();
  Slot(tls.port(), 1);
  BatPrnList_Add(&a);
  EXPECT_EQ(ComiMain(kSlot), 0);
  EXPECT_EQ(prnSvr.Requests().size(), 1u);
  auto got = tls.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(Jobs()[0].ErrCode, 0);
  EXPECT_EQ(vstest::CountLines(Log(), "PrnSvrName指定を拒否 HTTPSからHTTPへは切り替えません PrnSvrName=" + prnSvrName), 1);
}

}  // namespace
