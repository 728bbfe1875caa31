// The print data creation stage: the creation request and its replies, the path registration
// with its polling, the print server of a job, and the stop request.
#include "stage_fixture.h"

#include <climits>

#include "testca.h"

namespace makedl {
namespace {

// Every job's creation reply comes from the scenario; "-4" and "{}" go on to the registration,
// whose default answer is "StatusCode" 1.
const char kCreation[] = R"({
  "jobs": [
    {"PrnReqID": "F"},
    {"PrnReqID": "S1", "make": {"status": "1", "filePath": "/rsi/S1.rsi"}},
    {"PrnReqID": "S5", "make": {"status": -5, "filePath": "/rsi/S5.rsi"}},
    {"PrnReqID": "S1NOPATH", "make": {"status": "1"}},
    {"PrnReqID": "S6", "make": {"status": "-6"}},
    {"PrnReqID": "S4", "make": {"status": "-4"}},
    {"PrnReqID": "NOSTATUS", "make": {"other": "x"}},
    {"PrnReqID": "S2", "make": {"status": "-2"}},
    {"PrnReqID": "S3", "make": {"status": "-3"}},
    {"PrnReqID": "S7", "make": {"status": "-7"}},
    {"PrnReqID": "S0", "make": {"status": "0"}},
    {"PrnReqID": "WRAPS", "make": {"status": "4294967297", "filePath": "/rsi/WRAPS.rsi"}},
    {"PrnReqID": "TEXT", "make": {"status": "made"}},
    {"PrnReqID": "HTML"},
    {"PrnReqID": "EMPTY"},
    {"PrnReqID": "E500"},
    {"PrnReqID": "CUT", "make": {"status": "1", "filePath": "/rsi/CUT-is-longer-than-the-cut.rsi"}},
    {"PrnReqID": "DROP"}
  ],
  "replies": [
    {"match": {"prog": "Batch.action", "printid": "HTML"}, "status": 500, "body": "<html>busy</html>"},
    {"match": {"prog": "Batch.action", "printid": "EMPTY"}, "body": ""},
    {"match": {"prog": "Batch.action", "printid": "E500"}, "status": 503, "body": ""},
    {"match": {"prog": "Batch.action", "printid": "CUT"}, "cut_at": 20},
    {"match": {"prog": "Batch.action", "printid": "DROP"}, "drop": true}
  ]
})";

TEST_F(StageTest, CreationRepliesDecideEachJob) {
  // A data file path that just fits the job is taken whole; one byte more fails the job rather
  // than fetch a cut path.
  const std::string path255 = "/rsi/" + std::string(250, 'h'), path256 = "/rsi/" + std::string(251, 'g');
  nlohmann::ordered_json scenario = nlohmann::ordered_json::parse(kCreation);
  scenario["jobs"].push_back({{"PrnReqID", "PATH255"}, {"make", {{"status", "1"}, {"filePath", path255}}}});
  scenario["jobs"].push_back({{"PrnReqID", "PATH256"}, {"make", {{"status", "-5"}, {"filePath", path256}}}});
  // A path with a character that Shift-JIS cannot hold is never sent with "?" in its place;
  // kanji, half-width kana and the full-width tilde are carried.
  scenario["jobs"].push_back({{"PrnReqID", "EMOJI"}, {"make", {{"status", "1"}, {"filePath", "/rsi/\xF0\x9F\x98\x80.rsi"}}}});
  scenario["jobs"].push_back({{"PrnReqID", "YEN"}, {"make", {{"status", "1"}, {"filePath", "/rsi/\xC2\xA5.rsi"}}}});
  scenario["jobs"].push_back({{"PrnReqID", "WAVE"}, {"make", {{"status", "-5"}, {"filePath", "/rsi/\xE3\x80\x9C.rsi"}}}});
  scenario["jobs"].push_back({{"PrnReqID", "KANA"}, {"make", {{"status", "1"}, {"filePath", "/rsi/\xE6\xBC\xA2\xEF\xBD\xB1\xEF\xBD\x9E.rsi"}}}});
  Serve(scenario.dump());
  struct Case {
    const char* id;
    int errCode;
    int pathReg;
    const char* rsiFilePath;
    int creations;
    int registrations;
    bool errTime;
  } cases[] = {
      {"F", 0, 4, "/have/F.rsi", 0, 0, false},
      {"S1", 0, 4, "/rsi/S1.rsi", 1, 0, false},
      {"S5", 0, 4, "/rsi/S5.rsi", 1, 0, false},
      {"S1NOPATH", 0, 4, "", 1, 1, false},
      {"S6", 0, 4, "", 1, 0, false},
      {"S4", 0, 4, "", 1, 1, false},
      {"NOSTATUS", 0, 4, "", 1, 1, false},
      {"S2", 173, 0, "", 1, 0, true},
      {"S3", 174, 0, "", 1, 0, true},
      {"S7", 20, 0, "", 1, 0, true},
      {"S0", 20, 0, "", 1, 0, true},
      // A status that is no number (or past 32 bits, never read as the 1 it wraps to) counts as
      // none, as does an error page without one: the registration decides.
      {"WRAPS", 0, 4, "", 1, 1, false},
      {"TEXT", 0, 4, "", 1, 1, false},
      {"HTML", 0, 4, "", 1, 1, false},
      {"EMPTY", 172, 0, "", 1, 0, true},
      {"E500", 172, 0, "", 1, 0, true},
      // A cut or dropped reply fails the exchange, retried PollingRetryCount times in all.
      {"CUT", 172, 0, "", 6, 0, true},
      {"DROP", 172, 0, "", 6, 0, true},
      {"PATH255", 0, 4, path255.c_str(), 1, 0, false},
      {"PATH256", 180, 0, "", 1, 0, true},
      {"EMOJI", 182, 0, "", 1, 0, true},
      {"YEN", 182, 0, "", 1, 0, true},
      {"WAVE", 182, 0, "", 1, 0, true},
      {"KANA", 0, 4, "/rsi/\x8A\xBF\xB1\x81\x60.rsi", 1, 0, false},
  };
  for (const Case& c : cases) Add({c.id, strcmp(c.id, "F") == 0 ? "/have/F.rsi" : ""});
  RunMake();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BatPrnJob j = Job(c.id);
    EXPECT_EQ(j.ErrCode, c.errCode);
    EXPECT_EQ(j.DataMakeState, 4);
    EXPECT_EQ(j.PathRegState, c.pathReg);
    EXPECT_STREQ(j.RsiFilePath, c.rsiFilePath);
    EXPECT_EQ(Requests("Batch.action", c.id).size(), (size_t)c.creations);
    EXPECT_EQ(Requests("UTL805220", c.id).size(), (size_t)c.registrations);
    EXPECT_EQ(j.ErrTime.wYear != 0, c.errTime);
    if (strcmp(c.id, "S6") != 0) {
      EXPECT_EQ(j.DataLoadState + j.PrintState + j.ResSendState, 0);
    }
  }
  // Declared finished by the service: every stage state done, no error, nothing to report.
  BatPrnJob s6 = Job("S6");
  EXPECT_EQ(s6.DataLoadState, 4);
  EXPECT_EQ(s6.PrintState, 4);
  EXPECT_EQ(s6.ResSendState, 4);

  // The exact forms of both requests.
  auto make = Requests("Batch.action", "S4");
  ASSERT_EQ(make.size(), 1u);
  EXPECT_EQ(make[0].path, "/Ruvix/print/Batch.action");
  EXPECT_EQ(make[0].rawBody, "printid=S4&userid=T-S4");
  auto reg = Requests("UTL805220", "S4");
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].path, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(reg[0].rawBody,
            "userid=u1&param={'ProgID':'UTL805220','RequestVersion':'0100','TantoNCD':'T-S4','PrnReqID':'S4',"
            "'FilePath':''}&checksum=" + Checksum());

  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "既に印刷データ作成済み。RSIデータ作成スキップ = /have/F.rsi"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成 Status=4294967297"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成 ファイルパスが長すぎるため印刷不可 256Byte filePath=" + path256 +
                                        " PrnReqID=PATH256"),
            1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成 Shift-JISにない文字があるため印刷不可 filePath=/rsi/"), 3);
  EXPECT_EQ(vstest::CountLines(log, "受信内容=<html>busy</html>"), 1);
  EXPECT_EQ(vstest::CountLines(log, "受信データが途中で途切れたため破棄"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成　データがない為終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "印刷データ作成　共有メモリ書き込み =0"), (int)(sizeof(cases) / sizeof(cases[0])));
}

const char kRegistration[] = R"({
  "jobs": [
    {"PrnReqID": "BADCODE", "make": {"status": "-4"}},
    {"PrnReqID": "WRAPS", "make": {"status": "-4"}},
    {"PrnReqID": "NOTJSON", "make": {"status": "-4"}},
    {"PrnReqID": "EMPTY", "make": {"status": "-4"}},
    {"PrnReqID": "E502", "make": {"status": "-4"}}
  ],
  "replies": [
    {"match": {"prog": "UTL805220", "PrnReqID": "BADCODE"}, "json": {"StatusCode": "7"}},
    {"match": {"prog": "UTL805220", "PrnReqID": "WRAPS"}, "json": {"StatusCode": "4294967297"}},
    {"match": {"prog": "UTL805220", "PrnReqID": "NOTJSON"}, "body": "not json"},
    {"match": {"prog": "UTL805220", "PrnReqID": "EMPTY"}, "body": ""},
    {"match": {"prog": "UTL805220", "PrnReqID": "E502"}, "status": 502, "body": ""}
  ]
})";

TEST_F(StageTest, RegistrationRepliesDecideEachJob) {
  Serve(kRegistration);
  struct Case {
    const char* id;
    int errCode;
    int attempts;
  } cases[] = {
      {"BADCODE", 20, 1},
      // No "StatusCode", or one that is no number, reads "not ready": polled until the attempts
      // are used up.
      {"WRAPS", -21, 6},
      {"NOTJSON", -21, 6},
      {"EMPTY", -21, 1},
      {"E502", -21, 1},
  };
  for (const Case& c : cases) Add({c.id});
  RunMake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BatPrnJob j = Job(c.id);
    EXPECT_EQ(j.ErrCode, c.errCode);
    EXPECT_EQ(j.PathRegState, 4);
    EXPECT_EQ(j.DataMakeState, 4);
    EXPECT_EQ(j.ErrTime.wYear, 0);  // the registration records no time
    EXPECT_EQ(Requests("UTL805220", c.id).size(), (size_t)c.attempts);
  }
}

// The registration answers "not ready" (0) `notReady` times, then 1.
std::string PollingScenario(int notReady, const char* reply = R"({"StatusCode": "0"})") {
  return std::string(R"({"jobs": [{"PrnReqID": "P", "make": {"status": "-4"}}], "replies": [)") +
         R"({"match": {"prog": "UTL805220"}, "times": )" + std::to_string(notReady) + R"(, "json": )" + reply +
         "}]}";
}

TEST_F(StageTest, RegistrationPollsWhileTheServiceIsNotReady) {
  struct Case {
    int count, waitSec, notReady;
    const char* reply;
    int attempts, waits, waitMs, errCode;
  } cases[] = {
      {6, 10, 2, R"({"StatusCode": "0"})", 3, 2, 10000, 0},
      {6, 10, 99, R"({"StatusCode": "0"})", 6, 5, 10000, -21},  // attempts used up: 175
      {2, 10, 99, R"({"StatusCode": "-1"})", 2, 1, 10000, -21},
      {2, 10, 99, R"({})", 2, 1, 10000, -21},                   // no StatusCode counts as -1
      {0, 10, 99, R"({"StatusCode": "0"})", 1, 0, 0, -21},      // at least one attempt
      {-3, 10, 99, R"({"StatusCode": "0"})", 1, 0, 0, -21},
      {6, -5, 1, R"({"StatusCode": "0"})", 2, 1, 0, 0},         // a negative wait waits 0 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << "/" << c.waitSec << "/" << c.notReady << " " << c.reply);
    vstest::TempDir logDir;
    SetDebugLogFolder((logDir.path() + "/").c_str());
    SharedMem_Reset();
    ThreadSlot_Reset(kMakeSlot);
    sims_.clear();
    Serve(PollingScenario(c.notReady, c.reply));
    g_PollingRetryCount = c.count;
    g_PollingRetryWaitTime = c.waitSec;
    Add({"P"});
    RunMake();

    BatPrnJob j = Job("P");
    EXPECT_EQ(j.ErrCode, c.errCode);
    EXPECT_EQ(j.PathRegState, 4);
    EXPECT_STREQ(j.RsiFilePath, "");
    EXPECT_EQ(Requests("UTL805220").size(), (size_t)c.attempts);
    std::string log = vstest::ReadDebugLogUtf8(logDir.path());
    EXPECT_EQ(vstest::CountLines(log, "印刷データ作成ウェイト = " + std::to_string(c.waitMs) + "ms"), c.waits);
    EXPECT_EQ(vstest::CountLines(log, "印刷データ作成ウェイト 終了"), c.waits);
    if (c.errCode == -21) {
      EXPECT_EQ(vstest::CountLines(log, "印刷データ作成終了 エラーコード =175"), 1);
    }
    // The polling time passed on the layer's clock.
    EXPECT_GE(g_ThreadSlots[kMakeSlot].ElapsedTime, c.waits * c.waitMs);
    SetDebugLogFolder((dir_.path() + "/").c_str());
  }
}

TEST_F(StageTest, PollingSettingsBecomeBoundedWaitsAndCounts) {
  struct Case {
    int count, waitSec;
    int outCount, outWaitMs;
  } cases[] = {
      {6, 10, 6, 10000},
      {-1, -1, 0, 0},
      {INT_MAX, INT_MAX, STAGE_POLL_COUNT_MAX, STAGE_POLL_WAIT_MAX_SEC * 1000},  // never wraps
      {INT_MIN, 2147484, 0, STAGE_POLL_WAIT_MAX_SEC * 1000},
  };
  for (const Case& c : cases) {
    g_PollingRetryCount = c.count;
    g_PollingRetryWaitTime = c.waitSec;
    EXPECT_EQ(StagePollingCount(), c.outCount) << c.count;
    EXPECT_EQ(StagePollingWaitMs(), c.outWaitMs) << c.waitSec;
  }
}

TEST_F(StageTest, AJobsPrintServerTakesBothRequestsButNeverOutOfHttps) {
  const char scenario[] = R"({"jobs": [{"PrnReqID": "A", "make": {"status": "-4"}}]})";
  Serve(scenario);
  auto& prn = Serve(scenario);
  std::string prnSvr = "http://127.0.0.1:" + std::to_string(prn.port()) + "/other/print";
  Add({"A", "", prnSvr.c_str()});
  RunMake();
  EXPECT_EQ(Job("A").ErrCode, 0);
  EXPECT_TRUE(Sim(0).Requests().empty());
  auto reqs = prn.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/other/print/Batch.action");
  EXPECT_EQ(reqs[1].path, "/other/print/BatchMain.action");

  // The same job under an HTTPS ComServer: the plain-HTTP print server is refused, and both
  // requests go to the ComServer host over HTTPS.
  vstest::TestCa ca("print-server");
  vstest::ScopedEnv trust("VS_PLAT_CA_FILE", ca.ca_file());
  vstest::HttpTestServer tls(ca.IssueServer());
  tls.SetReply({200, "", {}, R"({"status":"-4","StatusCode":"1"})"});  // not made yet; then registered
  SharedMem_Reset();
  for (int s : {kMakeSlot, kLoadSlot}) {
    g_ThreadSlots[s].ComServer_HttpOrHttps = 1;
    g_ThreadSlots[s].ComServer_Port = tls.port();
  }
  ThreadSlot_Reset(kMakeSlot);
  Add({"A", "", prnSvr.c_str()});
  RunMake();
  EXPECT_EQ(Job("A").ErrCode, 0);
  EXPECT_EQ(prn.Requests().size(), 2u);  // nothing more came in plain HTTP
  auto got = tls.Requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].target, "/Ruvix/print/Batch.action");
  EXPECT_EQ(got[1].target, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(vstest::CountLines(Log(), "PrnSvrName指定を拒否 HTTPSからHTTPへは切り替えません PrnSvrName=" + prnSvr),
            2);
}

TEST_F(StageTest, StopDuringPollingEndsTheJobByForceAndTheStage) {
  // The registration never gets ready, and waits ten minutes between its attempts.
  Serve(R"({"jobs": [{"PrnReqID": "A", "make": {"status": "-4"}}, {"PrnReqID": "B"}],
            "replies": [{"match": {"prog": "UTL805220"}, "json": {"StatusCode": "0"}}]})");
  g_PollingRetryWaitTime = 600;
  Add({"A"});
  Add({"B"});
  ASSERT_EQ(Make_ThreadDataMake(kMakeSlot), 0);
  ASSERT_TRUE(WaitFor([&] { return Requests("UTL805220").size() == 1; }));
  g_ThreadSlots[kMakeSlot].StopRequest = 1;
  ASSERT_TRUE(WaitEnded(kMakeSlot));

  BatPrnJob a = Job("A");
  EXPECT_EQ(a.ErrCode, -10);  // reported as failed by the result stage
  EXPECT_EQ(a.DataMakeState, 4);
  EXPECT_EQ(a.PathRegState, 4);
  BatPrnJob b = Job("B");
  EXPECT_EQ(b.DataMakeState, 0);  // the stage ended after the job at hand
  EXPECT_EQ(b.ErrCode, 0);
  EXPECT_EQ(Requests("UTL805220").size(), 1u);
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "MakeData RSIデータパス登録サブスレッド強制終了"), 1);
  EXPECT_EQ(vstest::CountLines(log, "DataMakeスレッド 終了指示の為、終了"), 1);
}

}  // namespace
}  // namespace makedl
