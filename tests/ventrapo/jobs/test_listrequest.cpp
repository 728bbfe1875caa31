// The batch print list request against the simulated service: the body it posts, the tries
// and the status mapping, the entries turned into jobs, and a request that does not finish.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "batprnlist.h"
#include "debuglog.h"
#include "listrequest.h"
#include "logtext.h"
#include "memtrack.h"
#include "replyint.h"
#include "reqform.h"
#include "runkit.h"
#include "scenario.h"
#include "service.h"
#include "sharedmem.h"
#include "testsupport.h"
#include "threadslot.h"
#include "threadstart.h"
#include "wideesc.h"

namespace {

using servicesim::ParseScenario;
using servicesim::ServiceSim;

const int kSlot = 1;

// Polls in real time (the layer's clock runs fast) until `pred` holds or `ms` have passed.
bool WaitReal(const std::function<bool()>& pred, int ms) {
  for (int i = 0; i < ms; i++) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

class ListRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    ThreadSlots_Clear();
    SharedMem_Init();
  }
  void TearDown() override {
    g_SubThreadTimeOut_GetBatPrnList = SUBTHREAD_TIMEOUT_POLLS;
    SharedMem_Term();
    ThreadSlots_Clear();
    SetDebugLogFolder("");
  }
  static void Slot(int port) {
    ThreadSlot& s = g_ThreadSlots[kSlot];
    strcpy(s.ComServer, "127.0.0.1");
    s.ComServer_Port = port;
    s.ComServer_HttpOrHttps = 0;
    s.ProxyMode = 0;
    s.ConnectTimeOut = 600;
    s.Error_RetryCount = 1;  // one exchange per try: the tries are the request's own
    s.Error_RetryWaitTime = 5000;
    strcpy(s.UserID, "u&1");
    strcpy(s.JobID, "77");
  }
  static std::vector<BatPrnJob> Jobs() { return vtprun::ListJobs(); }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::TempDir dir_;
  vstest::FastClock clock_{vstest::kThreadClockFactor};
};

const char kTwoJobs[] = R"({"jobs": [{"PrnReqID": "R1", "TantoNCD": "T1"}, {"PrnReqID": "R2", "TantoNCD": "T2"}]})";

// Every entry kind of the list in one reply: its keys in any order and letter case, numbers
// quoted or bare, "null" texts, cut fields, marker words, and an object without "PrnReqID".
// The nested object before the list is an object of its own to the decoder: the entries are
// objects 1 to 18.
const char kEntries[] = R"({"replies": [{"match": {"prog": "UTL805210"}, "json":
  {"StatusCode": "0", "Extra": {"note": "x"}, "BatPrnList": [
    {"PrnReqID": "R1", "TantoNCD": "T1", "PrnSeq": "3", "PrnName": "プリンタ", "TrayNo": "2",
     "TrayName": "下段", "Duplex": "1", "Orientation": "2", "PrnSvrName": "http://h:8080/p",
     "GroupName": "G", "KaishaName": "K", "ReportName": "Rep", "FilePath": "null", "PrnSts": "null"},
    {"prnsts": "2", "filepath": "/rsi/a.rsi", "PrnSeq": "12abc", "TrayNo": "abc", "Duplex": "99999999999",
     "Orientation": 1, "prnreqid": "R2"},
    {"PrnReqID": "R3", "FilePath": "nullx", "PrnSts": "NULL",
     "TantoNCD": "0123456789012345678901234567890123456789012345678901234567890123456789"},
    {"TantoNCD": "orphan"},
    {"PrnReqID": "error_zeimu", "ReportName": "Other", "KaishaName": "K4"},
    {"PrnReqID": "ERROR_EXCEPT_CODE", "PrnName": "-3"},
    {"PrnReqID": "ERROR_EXCEPT_CODE", "PrnName": "-26"},
    {"PrnReqID": "ERROR_EXCEPT_CODE", "PrnName": "-27"},
    {"PrnReqID": "ERROR_EXCEPT_CODE", "PrnName": "0"},
    {"PrnReqID": "ERROR_EXCEPT_CODE", "PrnName": "abc"},
    {"PrnReqID": "ERROR_EXCEPT_CODE", "PrnName": "-99999999999"},
    {"PrnReqID": "ERROR_EXCEPT_CODE"},
    {"PrnReqID": "INFO_ZANDAKA"}, {"PrnReqID": "Error_Del_Kaisha"}, {"PrnReqID": "ERROR_CONFLICT"},
    {"PrnReqID": "ERROR_EXCEPT"}, {"PrnReqID": "ERROR_MASTER"}, {"PrnReqID": "ERROR_KAIKEI"}
  ]}}]})";

TEST_F(ListRequest, RepliesEntriesBecomeJobs) {
  ServiceSim sim(ParseScenario(kEntries, ""));
  Slot(sim.port());
  g_SubThreadTimeOut_GetBatPrnList = 0;
  ASSERT_EQ(Make_ThreadGetBatPrnList(kSlot), 0);
  EXPECT_EQ(g_SubThreadTimeOut_GetBatPrnList, SUBTHREAD_TIMEOUT_POLLS);  // the starter's
  ASSERT_TRUE(WaitReal([] { return g_ThreadSlots[kSlot].Status == 4; }, 20000));
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, 0);

  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/Ruvix/print/BatchMain.action");
  EXPECT_EQ(reqs[0].rawBody,
            std::string("userid=u%261&param={'ProgID':'UTL805210','RequestVersion':'0100','JobID':77}&checksum=") +
                g_ReqFormChecksum);

  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 17u);  // every object but the one without "PrnReqID"
  const BatPrnJob& r1 = jobs[0];
  EXPECT_STREQ(r1.PrnReqID, "R1");
  EXPECT_EQ(r1.ErrCode, 0);
  EXPECT_STREQ(r1.TantoNCD, "T1");
  EXPECT_EQ(r1.PrnSeq, 3);
  EXPECT_EQ(vstest::Cp932ToUtf8(r1.PrnName), "プリンタ");
  EXPECT_EQ(r1.TrayNo, 2);
  EXPECT_EQ(vstest::Cp932ToUtf8(r1.TrayName), "下段");
  EXPECT_EQ(r1.Duplex, 1);
  EXPECT_EQ(r1.Orientation, 2);
  EXPECT_STREQ(r1.PrnSvrName, "http://h:8080/p");
  EXPECT_STREQ(r1.GroupName, "G");
  EXPECT_STREQ(r1.KaishaName, "K");
  EXPECT_STREQ(r1.ReportName, "Rep");
  EXPECT_STREQ(r1.FilePath, "");
  EXPECT_EQ(r1.PrnSts, 0);
  EXPECT_EQ(r1.DataMakeState + r1.PathRegState + r1.DataLoadState + r1.PrintState + r1.ResSendState, 0);

  const BatPrnJob& r2 = jobs[1];
  EXPECT_STREQ(r2.PrnReqID, "R2");
  EXPECT_EQ(r2.PrnSts, 2);
  EXPECT_STREQ(r2.FilePath, "/rsi/a.rsi");
  EXPECT_EQ(r2.PrnSeq, 12);     // digits up to the first other character
  EXPECT_EQ(r2.TrayNo, 0);      // no leading digits
  EXPECT_EQ(r2.Duplex, 0);      // past 32 bits: not taken
  EXPECT_EQ(r2.Orientation, 1); // a bare number

  const BatPrnJob& r3 = jobs[2];
  EXPECT_STREQ(r3.FilePath, "nullx");
  EXPECT_EQ(r3.PrnSts, 0);
  EXPECT_STREQ(r3.TantoNCD, "");  // too long to send: the job fails rather than send it cut
  EXPECT_EQ(r3.ErrCode, 179);

  // Markers: the code, all five states done, and the fixed report name of ERROR_ZEIMU.
  struct Marker {
    const char* id;
    int code;
  };
  const Marker markers[] = {{"error_zeimu", 171},      {"ERROR_EXCEPT_CODE", 203}, {"ERROR_EXCEPT_CODE", 226},
                            {"ERROR_EXCEPT_CODE", 200}, {"ERROR_EXCEPT_CODE", 200}, {"ERROR_EXCEPT_CODE", 200},
                            {"ERROR_EXCEPT_CODE", 200}, {"ERROR_EXCEPT_CODE", 200}, {"INFO_ZANDAKA", 178},
                            {"Error_Del_Kaisha", 120},  {"ERROR_CONFLICT", 140},    {"ERROR_EXCEPT", 150},
                            {"ERROR_MASTER", 160},      {"ERROR_KAIKEI", 170}};
  for (size_t i = 0; i < sizeof(markers) / sizeof(markers[0]); i++) {
    const BatPrnJob& j = jobs[3 + i];
    SCOPED_TRACE(i);
    EXPECT_STREQ(j.PrnReqID, markers[i].id);
    EXPECT_EQ(j.ErrCode, markers[i].code);
    EXPECT_EQ(j.DataMakeState & j.PathRegState & j.DataLoadState & j.PrintState & j.ResSendState, 4);
  }
  EXPECT_EQ(vstest::Cp932ToUtf8(jobs[3].ReportName), "青色申告決算書");
  EXPECT_STREQ(jobs[3].KaishaName, "K4");
  EXPECT_STREQ(jobs[4].PrnName, "-3");

  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "「税務」データが存在しません。=error_zeimu idx=5 ErrCode=171"), 1) << log;
  EXPECT_EQ(vstest::CountLines(log, "排他処理エラーコード取得時=-3 -> -3 内部エラーコード=203"), 1);
  EXPECT_EQ(vstest::CountLines(log, "排他処理エラーコード取得時=-99999999999 -> 0 内部エラーコード=200"), 1);
  EXPECT_EQ(vstest::CountLines(log, "排他処理エラーコード表示=ERROR_EXCEPT_CODE idx="), 7);
  EXPECT_EQ(vstest::CountLines(log, "重複印刷判定=ERROR_CONFLICT idx=15 ErrCode=140"), 1);
  EXPECT_EQ(vstest::CountLines(log, "数値が範囲外のため無視 Duplex=99999999999 idx=2"), 1);
  EXPECT_EQ(vstest::CountLines(log, "Json Data SJIS変換 strlen="), 2);
}

// A tray number or print status past 32 bits reads as the end of its sign, never as 0: tray 0
// would print on the printer's own tray, print status 0 would print again a job that the
// service marked as printed. Other numbers out of range are left at 0.
TEST_F(ListRequest, TrayAndPrintStatusPastThirtyTwoBitsReadAsTheEndOfTheirSign) {
  const struct {
    const char* value;
    int32_t end;    // TrayNo and PrnSts
    int32_t other;  // Duplex
  } cases[] = {
      {"4294967297", INT32_MAX, 0},          {"-4294967296", INT32_MIN, 0},
      {"2147483648", INT32_MAX, 0},          {"-2147483649", INT32_MIN, 0},
      {"99999999999999999999x", INT32_MAX, 0}, {"-2147483648", INT32_MIN, INT32_MIN},
      {"2147483647", INT32_MAX, INT32_MAX},  {"7x", 7, 7},
  };
  nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
  for (size_t i = 0; i < std::size(cases); i++)
    jobs.push_back({{"PrnReqID", "N" + std::to_string(i)},
                    {"TrayNo", cases[i].value},
                    {"PrnSts", cases[i].value},
                    {"Duplex", cases[i].value}});
  ServiceSim sim(ParseScenario(nlohmann::ordered_json{{"jobs", jobs}}.dump(), ""));
  Slot(sim.port());
  EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, 0);
  auto got = Jobs();
  ASSERT_EQ(got.size(), std::size(cases));
  std::string log = Log();
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].value);
    EXPECT_EQ(got[i].ErrCode, 0);
    EXPECT_EQ(got[i].TrayNo, cases[i].end);
    EXPECT_EQ(got[i].PrnSts, cases[i].end);
    EXPECT_EQ(got[i].Duplex, cases[i].other);
    bool out = i < 5;
    EXPECT_EQ(vstest::CountLines(log, std::string("数値が範囲外のため符号の端とする PrnSts=") + cases[i].value +
                                          " idx=" + std::to_string(i) + " -> " + std::to_string(cases[i].end)),
              out ? 1 : 0);
  }
}

// How the service's answers end the request: result, tries, and the line that tells why.
TEST_F(ListRequest, TriesAndResults) {
  struct Case {
    const char* name;
    const char* rules;  // the "replies" of the scenario; its two jobs answer otherwise
    int result;
    int tries;
    size_t jobs;
    const char* logLine;
  };
  const Case cases[] = {
      {"error then list", R"([{"match": {"nth": 1}, "status": 500, "body": "busy"}])", 0, 2, 2,
       "jsonval tmpstatus=-1"},
      {"no StatusCode", R"([{"json": {"Other": "1"}}])", 177, 3, 0, "jsonval tmpstatus=177"},
      {"StatusCode -40", R"([{"json": {"StatusCode": "-40"}}])", 132, 1, 0, "StatusCode=-40"},
      {"StatusCode -100", R"([{"json": {"StatusCode": "-100"}}])", 131, 1, 0, "StatusCode=-100"},
      {"StatusCode -300", R"([{"json": {"StatusCode": "-300"}}])", 130, 1, 0, "StatusCode=-300"},
      {"StatusCode 5", R"([{"json": {"StatusCode": 5}}])", 5, 1, 0, "StatusCode=5"},
      {"StatusCode -1", R"([{"json": {"StatusCode": "-1"}}])", -1, 3, 0, "StatusCode=-1"},
      {"StatusCode 177", R"([{"json": {"StatusCode": "177"}}])", 177, 3, 0, "StatusCode=177"},
      {"not JSON", R"([{"body": "<html>busy</html>"}])", 177, 3, 0, "jsonval tmpstatus=177"},
      {"StatusCode out of range", R"([{"json": {"StatusCode": "4294967296"}}])", 177, 3, 0,
       "StatusCodeが数値でないか範囲外のため無効"},
      // A status that is no number is none: never the 0 of a good list.
      {"StatusCode null", R"([{"json": {"StatusCode": null}}])", 177, 3, 0, "jsonval tmpstatus=177"},
      {"StatusCode empty", R"([{"json": {"StatusCode": ""}}])", 177, 3, 0, "StatusCodeが数値でないか範囲外のため無効"},
      {"StatusCode word", R"([{"json": {"StatusCode": "abc"}}])", 177, 3, 0, "jsonval tmpstatus=177"},
      {"StatusCode 0.5", R"([{"json": {"StatusCode": 0.5}}])", 177, 3, 0, "jsonval tmpstatus=177"},
      {"empty body", R"([{"body": ""}])", -2, 3, 0, "一括印刷リスト取得 終了"},
      {"body cut short", R"([{"cut_at": 30}])", -2, 3, 0, "受信データが途中で途切れたため破棄 障害コード=5 受信=30Byte"},
      {"5xx with a list", R"([{"status": 503}])", -1, 3, 0, "jsonval tmpstatus=-1"},
      {"connection dropped", R"([{"drop": true}])", -1, 3, 0, "jsonval tmpstatus=-1"},
      {"empty list", R"([{"json": {"StatusCode": "0", "BatPrnList": []}}])", 0, 1, 0, "StatusCode=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vstest::TempDir logDir;
    SetDebugLogFolder((logDir.path() + "/").c_str());
    std::string scenario = std::string(kTwoJobs).substr(0, strlen(kTwoJobs) - 1) + R"(, "replies": )" + c.rules + "}";
    ServiceSim sim(ParseScenario(scenario, ""));
    Slot(sim.port());
    // A list of an earlier run is never left standing.
    BatPrnJob stale;
    memset(&stale, 0, sizeof(stale));
    strcpy(stale.PrnReqID, "OLD");
    BatPrnList_Add(&stale);

    DWORD start = GetTickCount();
    EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
    DWORD ticks = GetTickCount() - start;
    EXPECT_EQ(g_ThreadSlots[kSlot].Result, c.result);
    EXPECT_EQ(sim.Requests().size(), (size_t)c.tries);
    EXPECT_EQ(Jobs().size(), c.jobs);
    if (c.tries > 1) {
      EXPECT_GE(ticks, 1000u * (c.tries - 1));  // one second between tries
    }

    std::string log = vstest::ReadDebugLogUtf8(logDir.path());
    EXPECT_EQ(vstest::CountLines(log, "一括印刷リスト取得開始 "), c.tries);
    EXPECT_EQ(vstest::CountLines(log, std::string("一括印刷リスト取得開始 ") + std::to_string(c.tries) + "回目"), 1);
    EXPECT_EQ(vstest::CountLines(log, "一括印刷リスト取得 終了 "), 1);
    EXPECT_GE(vstest::CountLines(log, c.logLine), 1) << log;
  }
  SetDebugLogFolder((dir_.path() + "/").c_str());
}

// A request that does not finish leaves no list and the runner's code as the slot's result.
TEST_F(ListRequest, UnfinishedRequestLeavesNoList) {
  {
    ServiceSim slow(ParseScenario(std::string(kTwoJobs).substr(0, strlen(kTwoJobs) - 1) +
                                      R"(, "replies": [{"delay_ms": 600000}]})",
                                  ""));
    Slot(slow.port());
    g_SubThreadTimeOut_GetBatPrnList = 50;  // a second
    EXPECT_EQ(GetBatPrnListMain(kSlot), -10);
    EXPECT_EQ(g_ThreadSlots[kSlot].Result, -10);
    EXPECT_EQ(Jobs().size(), 0u);
    std::string log = Log();
    EXPECT_EQ(vstest::CountLines(log, "GetBatPrnList 一括印刷リスト読込サブスレッド実行時間 タイムアウト"), 1);
    EXPECT_EQ(vstest::CountLines(log, "一括印刷リスト取得 未完了のためリストを破棄 res=-10"), 1);
  }

  // Stopped while the reply is on its way: the request still fills the list within the grace,
  // but a stopped run has no list. The fixture's clock keeps the grace (a second here) well
  // above the reply's delay and the exchange, also in instrumented builds.
  ServiceSim late(ParseScenario(std::string(kTwoJobs).substr(0, strlen(kTwoJobs) - 1) +
                                    R"(, "replies": [{"delay_ms": 2000}]})",
                                ""));
  Slot(late.port());
  g_SubThreadTimeOut_GetBatPrnList = SUBTHREAD_TIMEOUT_POLLS;
  g_ThreadSlots[kSlot].StopRequest = 1;
  EXPECT_EQ(GetBatPrnListMain(kSlot), -9);
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, -9);
  EXPECT_EQ(late.Requests().size(), 1u);
  EXPECT_EQ(Jobs().size(), 0u);
  EXPECT_EQ(vstest::CountLines(Log(), "res=0 エラーコード=0"), 1);  // the request itself succeeded
  EXPECT_EQ(vstest::CountLines(Log(), "一括印刷リスト取得 未完了のためリストを破棄 res=-9"), 1);
}

// A byte that is no UTF-8 (a half-width katakana in Shift-JIS, a lead byte with nothing after
// it) is one "?" in its text, and never takes the quote or brace behind it along: every entry
// of the list, the ones after the byte included, becomes its job.
TEST_F(ListRequest, AStrayByteInAnEntryLosesNoEntry) {
  const std::string reply =
      "{\"StatusCode\":\"0\",\"BatPrnList\":["
      "{\"PrnReqID\":\"R1\",\"ReportName\":\"Rep\xE3\"},"
      "{\"PrnReqID\":\"R2\",\"ReportName\":\"\xB1x\xE3\x81\"},"
      "{\"PrnReqID\":\"R3\",\"ReportName\":\"\xE3\x81\x82\xFF\"},"
      "{\"PrnReqID\":\"R4\",\"ReportName\":\"\x80\"}]}";
  vstest::WriteFile(dir_.path() + "/list.json", reply);
  ServiceSim sim(ParseScenario(R"({"replies": [{"match": {"prog": "UTL805210"}, "data_file": "list.json"}]})",
                               dir_.path()));
  Slot(sim.port());
  EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, 0);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 4u) << Log();
  const char* names[] = {"Rep?", "?x??", "\x82\xA0?", "?"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(jobs[i].PrnReqID, "R" + std::to_string(i + 1));
    EXPECT_STREQ(jobs[i].ReportName, names[i]) << i;
    EXPECT_EQ(jobs[i].ErrCode, 0);
  }
}

// The log's bytes as written (Shift-JIS, with escaped wide text where a value had characters
// the code page cannot hold).
std::string RawLog(const std::string& folder) {
  std::ifstream in(folder + "/RorAZevo.Log", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Escaped(const std::u16string& text) {
  char out[512] = {0};
  WCHAR* work = nullptr;
  size_t cap = 0;
  EXPECT_EQ(WideToAnsiEsc(reinterpret_cast<const WCHAR*>(text.c_str()), out, &work, &cap), 0);
  MemFree(work, "test");
  return out;
}

// A value that Shift-JIS cannot hold is never carried as "?": the job fails with 182 and the
// log keeps the value as it came (escaped). Two identifiers that would both read "X?" are two
// failed jobs without an identifier, never one job. Names only shown keep their "?", and what
// the code page holds (kanji, half-width kana, the full-width tilde) is carried as before.
TEST_F(ListRequest, ValuesShiftJisCannotHoldAreNeverCarried) {
  const struct {
    const char* key;         // null: the identifier itself
    const char* value;       // UTF-8
    std::u16string escaped;  // in the log line
  } lost[] = {
      {nullptr, "X\xF0\x9F\x98\x80", u"X\U0001F600"},
      {nullptr, "X\xF0\x9F\x99\x82", u"X\U0001F642"},
      {"TantoNCD", "T\xF0\x9F\x98\x80", u"T\U0001F600"},
      {"PrnName", "P\xE2\x98\x83", u"P\u2603"},
      {"PrnSvrName", "http://h\xC2\xA5/", u"http://h\u00A5/"},
      {"FilePath", "/rsi/\xE3\x80\x9C.rsi", u"/rsi/\u301C.rsi"},
      {"TrayName", "\xE4\xB8\x8A\xF0\x9F\x98\x80", u"\u4E0A\U0001F600"},
  };
  nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
  for (size_t i = 0; i < std::size(lost); i++) {
    nlohmann::ordered_json j;
    j["PrnReqID"] = lost[i].key ? "L" + std::to_string(i) : lost[i].value;
    if (lost[i].key) j[lost[i].key] = lost[i].value;
    jobs.push_back(j);
  }
  jobs.push_back({{"PrnReqID", "X?"}, {"TantoNCD", "\xE6\xBC\xA2\xEF\xBD\xB1\xEF\xBD\x9E"},
                  {"PrnName", "\xE6\xBC\xA2\xEF\xBD\xB1\xEF\xBD\x9E"}, {"FilePath", "/rsi/?.rsi"},
                  {"GroupName", "G\xF0\x9F\x98\x80"}, {"KaishaName", "K\xC2\xA5"}, {"ReportName", "R\xE3\x80\x9C\xE3\x80\x9C"}});
  ServiceSim sim(ParseScenario(nlohmann::ordered_json{{"jobs", jobs}}.dump(), ""));
  Slot(sim.port());
  EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, 0);
  auto got = Jobs();
  ASSERT_EQ(got.size(), std::size(lost) + 1);
  const std::string log = RawLog(dir_.path());
  for (size_t i = 0; i < std::size(lost); i++) {
    SCOPED_TRACE(lost[i].value);
    const BatPrnJob& j = got[i];
    EXPECT_EQ(j.ErrCode, 182);
    EXPECT_STREQ(j.TantoNCD, "");
    EXPECT_STREQ(j.PrnName, "");
    EXPECT_STREQ(j.PrnSvrName, "");
    EXPECT_STREQ(j.FilePath, "");
    EXPECT_STREQ(j.TrayName, "");
    if (lost[i].key == nullptr) {
      // Named by nothing: no stage takes it and it is never reported.
      EXPECT_STREQ(j.PrnReqID, "");
      EXPECT_EQ(j.DataMakeState & j.PathRegState & j.DataLoadState & j.PrintState & j.ResSendState, 4);
      EXPECT_EQ(vstest::CountLines(log, "PrnReqID=" + Escaped(lost[i].escaped) + " idx=" + std::to_string(i)), 1);
    } else {
      // Failed under its identifier: only the result stage takes it.
      EXPECT_EQ(j.PrnReqID, "L" + std::to_string(i));
      EXPECT_EQ(j.DataMakeState + j.PrintState + j.ResSendState, 0);
      EXPECT_EQ(vstest::CountLines(log, std::string(lost[i].key) + "=" + Escaped(lost[i].escaped) + " PrnReqID=L" +
                                            std::to_string(i) + " idx=" + std::to_string(i)),
                1);
    }
  }
  const BatPrnJob& kept = got.back();
  EXPECT_STREQ(kept.PrnReqID, "X?");  // a "?" the service sent is its own
  EXPECT_EQ(kept.ErrCode, 0);
  EXPECT_STREQ(kept.TantoNCD, "\x8A\xBF\xB1\x81\x60");
  EXPECT_STREQ(kept.PrnName, "\x8A\xBF\xB1\x81\x60");
  EXPECT_STREQ(kept.FilePath, "/rsi/?.rsi");
  EXPECT_STREQ(kept.GroupName, "G?");
  EXPECT_STREQ(kept.KaishaName, "K?");
  EXPECT_STREQ(kept.ReportName, "R??");
}

// A print status that is no whole number never reads as the 0 that prints the job: like one
// past 32 bits, it counts as printed. A whole number, blanks around it, reads as it stands; an
// empty status and "null" say "not printed yet", and the job prints.
TEST_F(ListRequest, APrintStatusThatIsNoWholeNumberNeverReadsAsNotPrinted) {
  const struct {
    nlohmann::ordered_json value;
    int32_t sts;
  } cases[] = {
      {true, INT32_MAX},      {false, INT32_MAX},         {nlohmann::ordered_json::object(), INT32_MAX},
      {{{"x", "1"}}, INT32_MAX}, {"0x1", INT32_MAX},     {"\t1", INT32_MAX},
      {"\n1", INT32_MAX},      {"", 0},                   {"abc", INT32_MAX},
      {" 1", 1},              {"0", 0},                  {" 0 ", 0},
      {0, 0},                 {"null", 0},               {"-3", -3},
  };
  nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
  // The status comes last and the staff code first: an object as status closes an object of the
  // decoder's early, and must take nothing of its entry along.
  for (size_t i = 0; i < std::size(cases); i++)
    jobs.push_back({{"TantoNCD", "T" + std::to_string(i)}, {"PrnReqID", "S" + std::to_string(i)}, {"PrnSts", cases[i].value}});
  ServiceSim sim(ParseScenario(nlohmann::ordered_json{{"jobs", jobs}}.dump(), ""));
  Slot(sim.port());
  EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
  auto got = Jobs();
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].value.dump());
    EXPECT_EQ(got[i].PrnReqID, "S" + std::to_string(i));
    EXPECT_EQ(got[i].TantoNCD, "T" + std::to_string(i));
    EXPECT_EQ(got[i].PrnSts, cases[i].sts);
    EXPECT_EQ(got[i].ErrCode, 0);
  }
  EXPECT_EQ(vstest::CountLines(Log(), "数値でないため印刷済みとする PrnSts=0x1 idx=6 -> 2147483647"), 1);
}

// An identifier that is an object names no job: no job enters the list for it, so no stage runs
// or reports one, and two such entries never become one job without an identifier. The entries
// around them keep their own fields.
TEST_F(ListRequest, AnIdentifierThatIsAnObjectMakesNoJob) {
  const char reply[] = R"({"replies": [{"match": {"prog": "UTL805210"}, "json":
    {"StatusCode": "0", "BatPrnList": [
      {"PrnReqID": "R1", "TantoNCD": "T1"},
      {"TantoNCD": "X", "PrnReqID": {"x": "1"}, "PrnSts": "0"},
      {"PrnReqID": {}},
      {"PrnReqID": {"x": "1"}, "FilePath": "/rsi/x.rsi"},
      {"PrnReqID": "R2", "TantoNCD": "T2"}]}}]})";
  ServiceSim sim(ParseScenario(reply, ""));
  Slot(sim.port());
  EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, 0);
  auto got = Jobs();
  ASSERT_EQ(got.size(), 2u) << Log();
  EXPECT_STREQ(got[0].PrnReqID, "R1");
  EXPECT_STREQ(got[0].TantoNCD, "T1");
  EXPECT_STREQ(got[1].PrnReqID, "R2");
  EXPECT_STREQ(got[1].TantoNCD, "T2");
  EXPECT_EQ(got[0].ErrCode + got[1].ErrCode, 0);
}

TEST_F(ListRequest, JobIdThatIsNoNumberIsNotSent) {
  ServiceSim sim(ParseScenario(kTwoJobs, ""));
  Slot(sim.port());
  strcpy(g_ThreadSlots[kSlot].JobID, "1,'ProgID':'UTL805110'");
  EXPECT_EQ(GetBatPrnListMain(kSlot), 0);
  EXPECT_EQ(g_ThreadSlots[kSlot].Result, REQFORM_NOTNUMBER);
  EXPECT_EQ(sim.Requests().size(), 0u);
}

TEST(ReplyInt, RangeIsChecked) {
  struct Case {
    const char* text;
    int ok;
    int32_t value;
  };
  // A status must be a decimal number and nothing else; an entry's field reads its leading digits.
  const Case cases[] = {{"0", 1, 0},          {"-80", 1, -80},       {" +12 ", 1, 12},
                        {" +12x", 0, 7},      {"abc", 0, 7},         {"", 0, 7},
                        {"-", 0, 7},          {"null", 0, 7},        {"1.5", 0, 7},
                        {"2147483647", 1, INT32_MAX}, {"-2147483648", 1, INT32_MIN},
                        {"2147483648", 0, 7}, {"-2147483649", 0, 7}, {"99999999999999999999999", 0, 7}};
  for (const Case& c : cases) {
    int32_t v = 7;
    EXPECT_EQ(ReplyInt_Parse(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  const Case leading[] = {{" +12x", 1, 12}, {"abc", 1, 0}, {"", 1, 0}, {"-", 1, 0}, {"2147483648x", 0, 7}};
  for (const Case& c : leading) {
    int32_t v = 7;
    EXPECT_EQ(ReplyInt_Leading(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

}  // namespace
