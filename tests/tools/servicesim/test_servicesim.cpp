// The service simulator: its scenario file, how it reads the control's bodies, its answers per
// program identifier and rule, and its record of the requests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "formparse.h"
#include "inetsvr.h"
#include "scenario.h"
#include "service.h"
#include "testsupport.h"

namespace {

using servicesim::ParseParamObject;
using servicesim::ParseScenario;
using servicesim::ServiceSim;

struct Reply {
  int status = 0;
  std::string body;
  bool got = false;
};

Reply Post(int port, const std::string& path, const std::string& body) {
  InetSvrParam p;
  InitInetSvrParam(&p);
  strcpy(p.ServerAddr, "127.0.0.1");
  strcpy(p.Param, path.c_str());
  p.Port = port;
  p.ProxyMode = 0;
  p.RetryCount = 1;
  p.ConnectTimeOut = 600;  // far above the delays the rules make
  p.PostFlag = 1;
  GetInetSvr_PageData_AllocPost(&p, (int)body.size() + 1);
  memcpy(p.PostData, body.c_str(), body.size() + 1);
  Reply r;
  r.got = GetInetSvr_PageData(&p) == 0;
  r.status = p.Status_Code;
  if (p.RecvData) r.body.assign(p.RecvData, p.RecvLen);
  Close_GetInetSvr_PageData(&p);
  return r;
}

std::string Body(const std::string& prog, const std::string& keys) {
  return "userid=u&param={'ProgID':'" + prog + "','RequestVersion':'0100'" + keys + "}&checksum=0";
}

const char kMain[] = "/Ruvix/print/BatchMain.action";

TEST(ParamObject, ReadsQuotesEscapesBareValuesAndNestedArrays) {
  // "表" (0x95 0x5C) ends in the backslash's code: it neither escapes nor ends the string.
  auto o = ParseParamObject("{'A':'x\\'y\\\\z','B':12,'C':'\x95\x5C','D':-1 }", true);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.Get("A"), "x'y\\z");
  EXPECT_EQ(o.Get("B"), "12");
  EXPECT_EQ(o.Get("C"), "\x95\x5C");
  EXPECT_EQ(o.Get("D"), "-1");
  auto d = ParseParamObject("{\"P\":[{\"N\":\"a]\"},{\"N\":\"b\"}],\"Q\":\"\\\"\"}", false);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.quote, '"');
  EXPECT_EQ(d.Get("P"), "[{\"N\":\"a]\"},{\"N\":\"b\"}]");
  EXPECT_EQ(d.Get("Q"), "\"");
  for (const char* bad : {"", "{'A':'x}", "{'A' 1}", "{'A':1}x", "{'A':1,}"})
    EXPECT_FALSE(ParseParamObject(bad, true).ok) << bad;
}

TEST(ParamObject, FormFieldsArePercentDecoded) {
  auto f = servicesim::ParseForm("userid=a%261%2b%25&param={'K':'v%26'}&checksum=c");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].second, "a&1+%");
  EXPECT_EQ(f[1].second, "{'K':'v&'}");
  EXPECT_EQ(f[2].first, "checksum");
}

TEST(Scenario, BadScenariosSayWhy) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"{", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"jobs":[{"TantoNCD":"T"}]})", "without PrnReqID"},
      {R"({"jobs":[{"PrnReqID":"A","data":"x","data_file":"y"}]})", "either data or data_file"},
      {R"({"jobs":[{"PrnReqID":"A","data_file":"missing.pdf"}]})", "cannot read"},
      {R"({"replies":[{"delay_ms":-1}]})", "delay_ms"},
      {R"({"replies":[{"status":"x"}]})", "scenario:"},
  };
  for (const auto& c : cases) {
    try {
      ParseScenario(c.text, "/nonexistent");
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

class Sim : public ::testing::Test {
 protected:
  vstest::TempDir dir_;
  vstest::FastClock clock_{200};
};

TEST_F(Sim, AnswersEveryRequestKindFromTheScenario) {
  vstest::WriteFile(dir_.file("r2.pdf"), std::string("%PDF\0bin", 8));
  vstest::WriteFile(dir_.file("s.json"), R"({
    "jobs": [
      {"PrnReqID": "R1", "TantoNCD": "T1", "data": "one"},
      {"PrnReqID": "R2", "TantoNCD": "T2", "data_file": "r2.pdf", "make": {"status": "-3"}}
    ],
    "list": {"Extra": "x"},
    "survey": {"PrinterCount": "2", "CliName": "pc1"},
    "pdf": {"data": "PK-archive"}
  })");
  ServiceSim sim(servicesim::LoadScenario(dir_.file("s.json")), dir_.file("record.jsonl"));
  int port = sim.port();

  EXPECT_EQ(Post(port, kMain, Body("UTL805210", ",'JobID':1")).body,
            R"({"StatusCode":"0","Extra":"x","BatPrnList":[{"PrnReqID":"R1","TantoNCD":"T1"},)"
            R"({"PrnReqID":"R2","TantoNCD":"T2"}]})");
  EXPECT_EQ(Post(port, "/Ruvix/print/Batch.action", "printid=R1&userid=T1").body,
            R"({"status":"1","filePath":"/rsi/R1.rsi"})");
  EXPECT_EQ(Post(port, "/Ruvix/print/Batch.action", "printid=R2&userid=T2").body, R"({"status":"-3"})");
  EXPECT_EQ(Post(port, "/Ruvix/print/Batch.action", "printid=R9&userid=T2").body, R"({"status":"-2"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805220", ",'TantoNCD':'T1','PrnReqID':'R1','FilePath':''")).body,
            R"({"StatusCode":"1"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805310", ",'FilePath':'','PrnReqID':'R2' ")).body, std::string("%PDF\0bin", 8));
  Reply none = Post(port, kMain, Body("UTL805310", ",'FilePath':'','PrnReqID':'R9' "));
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "");
  EXPECT_EQ(Post(port, kMain, Body("UTL805320", ",'PrnSts':1,'PrnPage':2")).body, R"({"StatusCode":"0"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805110", ",'SoshikiKbn':1")).body,
            R"({"StatusCode":"0","PrinterCount":"2","CliName":"pc1"})");
  EXPECT_EQ(Post(port, kMain,
                 "userid=u&param={\"ProgID\":\"UTL805120\",\"RequestVersion\":\"0100\",\"CliName\":\"\xE3\x81\x82\\\\\"}"
                 "&checksum=0")
                .body,
            R"({"StatusCode":"0"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805230", ",'FileData':\"QQ%3d%3d\"")).body, R"({"StatusCode":"0"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805330", ",'DLID':5")).body, "PK-archive");
  EXPECT_EQ(Post(port, "/elsewhere", "x=1").status, 404);

  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 13u);
  EXPECT_EQ(reqs[9].prog, "UTL805120");
  EXPECT_EQ(reqs[9].Param("CliName"), "\xE3\x81\x82\\");  // the registration's texts are UTF-8
  EXPECT_EQ(reqs[10].Param("FileData"), "QQ==");
  EXPECT_EQ(reqs[3].nth, 3);  // the third request to Batch.action
  sim.Stop();
  std::string record = vstest::ReadFile(dir_.file("record.jsonl"));
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 13);
  EXPECT_NE(record.find(R"("seq":1,"method":"POST","path":"/Ruvix/print/BatchMain.action","prog":"UTL805210")"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find(R"("param":{"ProgID":"UTL805330","RequestVersion":"0100","DLID":"5"})"), std::string::npos);
}

TEST_F(Sim, RulesMatchByIdentifierCountAndValuesAndRunOut) {
  ServiceSim sim(ParseScenario(R"({
    "jobs": [{"PrnReqID": "R1"}, {"PrnReqID": "R2"}],
    "replies": [
      {"match": {"prog": "UTL805320", "PrnReqID": "R2"}, "json": {"StatusCode": "-80"}},
      {"match": {"prog": "UTL805320", "nth": 2}, "status": 503, "body": "busy"},
      {"match": {"prog": "Batch.action", "printid": "R1"}, "json": {"status": "-6"}, "times": 1},
      {"match": {"prog": "UTL805210"}, "delay_ms": 30000, "json": {"StatusCode": "-300"}}
    ]})", ""));
  int port = sim.port();
  auto result = [&](const char* id) { return Post(port, kMain, Body("UTL805320", std::string(",'PrnReqID':'") + id + "'")); };
  EXPECT_EQ(result("R1").body, R"({"StatusCode":"0"})");
  Reply second = result("R1");
  EXPECT_EQ(second.status, 503);
  EXPECT_EQ(second.body, "busy");
  EXPECT_EQ(result("R2").body, R"({"StatusCode":"-80"})");
  EXPECT_EQ(Post(port, "/p/Batch.action", "printid=R1&userid=T").body, R"({"status":"-6"})");
  EXPECT_EQ(Post(port, "/p/Batch.action", "printid=R1&userid=T").body, R"({"status":"1","filePath":"/rsi/R1.rsi"})");
  // Half a minute of delay (well within the client's time-out) on a clock 200 times faster.
  EXPECT_EQ(Post(port, kMain, Body("UTL805210", ",'JobID':1")).body, R"({"StatusCode":"-300"})");
}

TEST_F(Sim, TheProgramServesAScenarioUntilItIsStopped) {
  // The build folder: from CTest, or four levels above this test program.
  const char* env = getenv("VS_TEST_BIN_DIR");
  std::string bin = env ? env : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path().parent_path().string();
  std::string exe = bin + "/tools/servicesim/servicesim";
  vstest::WriteFile(dir_.file("s.json"), R"({"jobs":[{"PrnReqID":"R1","data":"D"}]})");
  std::string portFile = dir_.file("port"), record = dir_.file("rec.jsonl");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    execl(exe.c_str(), exe.c_str(), "--scenario", dir_.file("s.json").c_str(), "--record", record.c_str(),
          "--port-file", portFile.c_str(), (char*)nullptr);
    _exit(127);
  }
  int port = 0;
  for (int i = 0; i < 500 && port == 0; i++) {
    port = atoi(vstest::ReadFile(portFile).c_str());
    if (port == 0) usleep(10000);
  }
  ASSERT_GT(port, 0);
  EXPECT_EQ(Post(port, kMain, Body("UTL805310", ",'FilePath':'','PrnReqID':'R1' ")).body, "D");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(vstest::ReadFile(record).find("\"prog\":\"UTL805310\""), std::string::npos);
}

}  // namespace
