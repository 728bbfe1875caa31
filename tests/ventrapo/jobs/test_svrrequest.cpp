// The one request path against the simulated service: the body posted to the corrected path,
// the reply converted and decoded, and the service's faults, on a sped-up layer clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "debuglog.h"
#include "logtext.h"
#include "reqform.h"
#include "scenario.h"
#include "service.h"
#include "svrrequest.h"
#include "testsupport.h"
#include "threadslot.h"

namespace {

using servicesim::ParseScenario;
using servicesim::ServiceSim;

const int kSlot = 1;

// Shift-JIS "表示" (its first character's trail byte is 0x5C) and the same in UTF-8.
const char kHyojiSjis[] = "\x95\x5C\x8E\xA6";
const char kHyojiUtf8[] = "表示";

class Request : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ThreadSlots_Clear();
  }
  void TearDown() override {
    ThreadSlots_Clear();
    SetDebugLogFolder("");
  }
  // The slot as the control fills it for a service on loopback.
  static void Slot(int port, const char* path = "", int retries = 3) {
    ThreadSlot& s = g_ThreadSlots[kSlot];
    strcpy(s.ComServer, "127.0.0.1");
    strcpy(s.ComServerPath, path);
    s.ComServer_Port = port;
    s.ComServer_HttpOrHttps = 0;
    s.ProxyMode = 0;
    s.ConnectTimeOut = 600;  // ten minutes: far above the delays the service is told to make
    s.Error_RetryCount = retries;
    s.Error_RetryWaitTime = 5000;
    strcpy(s.UserID, "u&1");
  }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }
  // A service that answers every request of `prog` with these bytes (any bytes, valid UTF-8 or
  // not), cut after `cutAt` of them when that is not negative.
  static servicesim::Scenario OneReply(const char* prog, const std::string& bytes, long long cutAt = -1) {
    auto sc = ParseScenario(std::string(R"({"replies": [{"match": {"prog": ")") + prog + R"("}}]})", "");
    sc.rules[0].body = bytes;
    sc.rules[0].cutAt = cutAt;
    return sc;
  }
  // The request path to the default main path of the slot's service.
  static int PostMain(SvrRequest* rq, const char* body) {
    SvrRequest_Init(rq, kSlot);
    return SvrRequest_Post(rq, kSlot, body, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr);
  }

  vstest::TempDir dir_;
  vstest::FastClock clock_{200};
};

const char kScenario[] = R"({
  "jobs": [
    {"PrnReqID": "R1", "TantoNCD": "T1", "PrnName": "プリンタ", "TrayNo": "1", "PrnSvrName": "", "data": "%PDF-1"},
    {"PrnReqID": "R2", "TantoNCD": "T2", "PrnName": "B", "TrayNo": "2", "data": "%PDF-2"}
  ]
})";

TEST_F(Request, ListRequestIsPostedAndItsReplyDecoded) {
  ServiceSim sim(ParseScenario(kScenario, ""));
  Slot(sim.port(), "/Ruvix/print/");
  ExStr body;
  ASSERT_EQ(ReqBody_BatPrnList(&body, g_ThreadSlots[kSlot].UserID, "77"), 0);

  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  ASSERT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr), 0);
  ASSERT_EQ(SvrRequest_HasReply(&rq), 1);
  ASSERT_EQ(SvrRequest_DecodeJson(&rq, 1), 0);
  EXPECT_EQ(SvrRequest_IntValue(&rq, "StatusCode", -1), 0);
  EXPECT_EQ(SvrRequest_IntValue(&rq, "NoSuchKey", -1), -1);
  EXPECT_STREQ(SvrRequest_Value(&rq, "PrnReqID"), "R1");
  // The Japanese printer name arrives converted to Shift-JIS.
  EXPECT_EQ(vstest::Cp932ToUtf8(SvrRequest_Value(&rq, "PrnName")), "プリンタ");
  EXPECT_EQ(rq.JsonObjects, 3);  // two jobs and the outer object
  SvrRequest_Close(&rq);
  EXPECT_EQ(rq.JsonText, nullptr);
  EXPECT_EQ(rq.EIP.PostData, nullptr);

  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(reqs[0].rawBody, std::string(body.text));
  EXPECT_EQ(reqs[0].prog, "UTL805210");
  EXPECT_TRUE(reqs[0].paramOk);
  EXPECT_EQ(reqs[0].Param("JobID"), "77");
  EXPECT_EQ(reqs[0].Form("userid"), "u&1");
  EXPECT_EQ(reqs[0].Form("checksum"), g_ReqFormChecksum);
  EXPECT_EQ(vstest::CountLines(Log(), "Json Data SJIS変換 strlen="), 1);
}

TEST_F(Request, EscapedValuesReachTheServiceUnchanged) {
  ServiceSim sim(ParseScenario(kScenario, ""));
  Slot(sim.port());
  std::string tanto = std::string("O'R\\&%+") + kHyojiSjis;
  ExStr body;
  ASSERT_EQ(ReqBody_PrintResult(&body, "u", tanto.c_str(), "R1", 1, 3), 0);
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  ASSERT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr), 0);
  ASSERT_EQ(SvrRequest_DecodeJson(&rq, 0), 0);
  EXPECT_EQ(SvrRequest_IntValue(&rq, "StatusCode", -1), 0);
  SvrRequest_Close(&rq);
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_TRUE(reqs[0].paramOk) << reqs[0].rawBody;
  EXPECT_EQ(reqs[0].Param("TantoNCD"), std::string("O'R\\&%+") + kHyojiUtf8);
  EXPECT_EQ(reqs[0].Param("PrnSts"), "1");
  EXPECT_EQ(reqs[0].Param("PrnPage"), "3");
}

TEST_F(Request, AJobsPrintServerTakesItsRequests) {
  ServiceSim main(ParseScenario(kScenario, ""));
  ServiceSim prn(ParseScenario(kScenario, ""));
  Slot(main.port(), "/ctx/");
  std::string prnSvr = "http://127.0.0.1:" + std::to_string(prn.port()) + "/other/print";
  ExStr body;
  ASSERT_EQ(ReqBody_RsiMake(&body, "R2", "T2"), 0);
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  ASSERT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAKE, SVRREQ_ACTION_MAKE, prnSvr.c_str()), 0);
  ASSERT_EQ(SvrRequest_DecodeJson(&rq, 0), 0);
  EXPECT_STREQ(SvrRequest_Value(&rq, "status"), "1");
  EXPECT_STREQ(SvrRequest_Value(&rq, "filePath"), "/rsi/R2.rsi");
  SvrRequest_Close(&rq);
  EXPECT_EQ(main.Requests().size(), 0u);
  auto reqs = prn.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/other/print/Batch.action");
  EXPECT_EQ(reqs[0].Form("printid"), "R2");
}

TEST_F(Request, DownloadReplyIsTheDataItself) {
  ServiceSim sim(ParseScenario(kScenario, ""));
  Slot(sim.port());
  ExStr body;
  ASSERT_EQ(ReqBody_RsiDownload(&body, "u", "", "R2"), 0);
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  ASSERT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, ""), 0);
  ASSERT_EQ(SvrRequest_HasReply(&rq), 1);
  EXPECT_EQ(std::string(rq.EIP.RecvData, rq.EIP.RecvLen), "%PDF-2");
  SvrRequest_Close(&rq);
}

TEST_F(Request, FaultsOfTheServiceAreRetriedOnTheLayersClock) {
  // First answer cut short, second after a delay of a minute with an HTTP error and a JSON
  // body, third dropped: with three attempts the client gets past the cut body and takes the
  // error reply, whose body the request path still decodes.
  ServiceSim sim(ParseScenario(R"({
    "replies": [
      {"match": {"prog": "UTL805210", "nth": 1}, "json": {"StatusCode": "0", "pad": "xxxxxxxxxxxxxxxx"}, "cut_at": 10},
      {"match": {"prog": "UTL805210", "nth": 2}, "status": 500, "delay_ms": 60000, "json": {"StatusCode": "-100"}},
      {"match": {"prog": "UTL805210"}, "drop": true}
    ]})", ""));
  Slot(sim.port());
  ExStr body;
  ASSERT_EQ(ReqBody_BatPrnList(&body, "u", "1"), 0);
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  ASSERT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr), 0);
  EXPECT_EQ(rq.EIP.Status_Code, 500);
  ASSERT_EQ(SvrRequest_DecodeJson(&rq, 0), 0);
  EXPECT_EQ(SvrRequest_IntValue(&rq, "StatusCode", -1), -100);
  SvrRequest_Close(&rq);
  EXPECT_EQ(sim.Requests().size(), 2u);

  // Dropped every time: no reply body after the last attempt.
  SvrRequest_Init(&rq, kSlot);
  rq.EIP.RetryCount = 2;
  EXPECT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr), 0);
  EXPECT_NE(rq.InetResult, 0);
  EXPECT_EQ(SvrRequest_HasReply(&rq), 0);
  SvrRequest_Close(&rq);
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[2].status, 0);
  EXPECT_EQ(reqs[3].nth, 4);
}

TEST_F(Request, ABodyCutOnTheLastAttemptIsAFailureWithoutReply) {
  // Cut right behind the status: what came would decode as status 0.
  ServiceSim sim(OneReply("UTL805210", R"({"StatusCode":"0","Data":"x"})", 17));
  Slot(sim.port(), "", 2);
  ExStr body;
  ASSERT_EQ(ReqBody_BatPrnList(&body, "u", "1"), 0);
  SvrRequest rq;
  EXPECT_EQ(PostMain(&rq, body.text), 0);
  EXPECT_EQ(rq.InetResult, SVRREQ_BODY_BROKE);
  EXPECT_EQ(SvrRequest_HasReply(&rq), 0);
  EXPECT_EQ(rq.EIP.RecvData, nullptr);
  EXPECT_EQ(rq.EIP.RecvLen, 0);
  SvrRequest_Close(&rq);
  EXPECT_EQ(sim.Requests().size(), 2u);
}

TEST_F(Request, AReplyEndingInALoneLeadByteIsKeptWhole) {
  // A stray byte at the very end is one "?", and the text before it is kept whole.
  for (const char* tail : {"\x91", "\xe8"}) {
    SCOPED_TRACE(static_cast<unsigned char>(tail[0]));
    ServiceSim sim(OneReply("UTL805320", std::string(R"({"StatusCode":"0"})") + tail));
    Slot(sim.port());
    ExStr body;
    ASSERT_EQ(ReqBody_PrintResult(&body, "u", "T", "R", 1, 0), 0);
    SvrRequest rq;
    ASSERT_EQ(PostMain(&rq, body.text), 0);
    ASSERT_EQ(SvrRequest_DecodeJson(&rq, 0), 0);
    EXPECT_EQ(std::string(rq.JsonText), R"({"StatusCode":"0"}?)");
    EXPECT_STREQ(SvrRequest_Value(&rq, "StatusCode"), "0");
    SvrRequest_Close(&rq);
  }
}

TEST_F(Request, AReplyThatIsNoJsonHasNoStatusCode) {
  ServiceSim sim(ParseScenario(R"({"replies": [{"match": {"prog": "UTL805320"}, "body": "<html>error</html>"}]})", ""));
  Slot(sim.port());
  ExStr body;
  ASSERT_EQ(ReqBody_PrintResult(&body, "u", "T", "R", 9, 0), 0);
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  ASSERT_EQ(SvrRequest_Post(&rq, kSlot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr), 0);
  ASSERT_EQ(SvrRequest_DecodeJson(&rq, 0), 0);
  EXPECT_EQ(SvrRequest_Value(&rq, "StatusCode"), nullptr);
  EXPECT_EQ(SvrRequest_IntValue(&rq, "StatusCode", -1), -1);
  SvrRequest_Close(&rq);
}

TEST_F(Request, DescriptorComesFromTheSlotOrTheDefaults) {
  Slot(1, "", 7);
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  EXPECT_EQ(rq.EIP.RetryCount, 7);
  EXPECT_EQ(rq.EIP.ConnectTimeOut, 600);
  Sleep(1000);  // a second of the layer's clock
  EXPECT_GE(SvrRequest_Close(&rq), 1000);
  SvrRequest_Init(&rq, -1);  // the log upload keeps the client's defaults
  EXPECT_EQ(rq.EIP.RetryCount, 3);
  EXPECT_EQ(rq.EIP.ConnectTimeOut, 60);
  EXPECT_EQ(rq.EIP.RetryWaitTime, 5000);
  SvrRequest_Close(&rq);
}

TEST_F(Request, NoSuchSlotSendsNothing) {
  ServiceSim sim(ParseScenario(kScenario, ""));
  SvrRequest rq;
  SvrRequest_Init(&rq, kSlot);
  EXPECT_EQ(SvrRequest_Post(&rq, THREADSLOT_MAX, "userid=u", SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, nullptr),
            SVRREQ_NOSLOT);
  SvrRequest_Close(&rq);
  EXPECT_EQ(sim.Requests().size(), 0u);
}

}  // namespace
