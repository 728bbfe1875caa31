// The service simulator: its scenario file, how it reads the control's bodies, its answers per
// program identifier and rule, and its record of the requests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "formparse.h"
#include "inetsvr.h"
#include "scenario.h"
#include "service.h"
#include "testsupport.h"
#include "waituntil.h"

namespace {

using servicesim::ParseParamObject;
using servicesim::ParseScenario;
using servicesim::ServiceSim;

// One POST's outcome. got is true only when GetInetSvr_PageData returned 0, while status and body
// are filled either way, so a dropped connection reads as got false rather than as an empty
// answer.
struct Reply {
  int status = 0;
  std::string body;
  bool got = false;
};

Reply Post(int port, const std::string& path, const std::string& body, int timeoutSeconds = 600) {
  InetSvrParam p;
  InitInetSvrParam(&p);
  strcpy(p.ServerAddr, "127.0.0.1");
  strcpy(p.Param, path.c_str());
  p.Port = port;
  p.ProxyMode = 0;
  p.RetryCount = 1;
  p.ConnectTimeOut = timeoutSeconds;  // far above the delays the rules make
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

// The control's main form: userid, a single-quoted param object holding ProgID and RequestVersion,
// then checksum. keys is pasted in as it is, so it must begin with a comma. Body("UTL805330",
// ",'DLID':5") gives
// userid=u&param={'ProgID':'UTL805330','RequestVersion':'0100','DLID':5}&checksum=0.
std::string Body(const std::string& prog, const std::string& keys) {
  return "userid=u&param={'ProgID':'" + prog + "','RequestVersion':'0100'" + keys + "}&checksum=0";
}

// The path of every request that carries a ProgID; print data creation posts to a path ending in
// Batch.action instead.
const char kMain[] = "/Ruvix/print/BatchMain.action";

// A value as the control puts it into a body: the quote character and the backslash escaped
// inside the object text, "&", "%" and "+" in their percent forms.
std::string Escape(const std::string& v, char quote) {
  std::string out;
  for (char c : v) {
    // The backslash goes in before the character, so a quote becomes \' or \" and a backslash
    // becomes \\. The percent forms then keep & from splitting the form field. For example, R&D
    // 100%+1 becomes R%26D 100%25%2b1.
    if (c == quote || c == '\\') out += '\\';
    if (c == '&') out += "%26";
    else if (c == '%') out += "%25";
    else if (c == '+') out += "%2b";
    else out += c;
  }
  return out;
}

std::string Base64(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a closing NUL,
  // hence the extra byte. For the 10-byte zip below that is (10+2)/3 = 4 groups, a 17-byte buffer
  // and n = 16, and the resize drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

// Each newline-ended line of the record is parsed as one JSON value; a line that is not JSON makes
// nlohmann::json::parse throw, which fails the test.
std::vector<nlohmann::json> RecordLines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(vstest::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Called with true for the single-quoted object: escaped quote and backslash are undone, bare
// numbers come back as their text, and a space before the closing brace is allowed. The
// double-quoted object returns an array value as its raw text, where a ] inside a string does not
// end it. The bad inputs are empty text, an unterminated string, a missing colon, trailing text
// and a trailing comma.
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

// Percent forms are decoded after the fields are split, so %26 stays inside its value. Fields keep
// their order.
TEST(ParamObject, FormFieldsArePercentDecoded) {
  auto f = servicesim::ParseForm("userid=a%261%2b%25&param={'K':'v%26'}&checksum=c");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].second, "a&1+%");
  EXPECT_EQ(f[1].second, "{'K':'v&'}");
  EXPECT_EQ(f[2].first, "checksum");
}

// Each bad scenario must throw runtime_error whose message contains the why fragment, which names
// the offending key by its path, such as jobs[1].make or replies[0].match.nth.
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
      {R"({"replies":[{"hold":1}]})", "replies[0].hold: must be true or false"},
      {R"({"replies":[{"status":"x"}]})", "scenario:"},
      {R"({"jobs":{}})", "jobs: must be an array"},
      {R"({"jobs":[{"PrnReqID":"A"},{"PrnReqID":"B","make":[]}]})", "jobs[1].make: must be a reply object"},
      {R"({"jobs":[{"PrnReqID":"A","register":[{"StatusCode":"0"},"1"]}]})", "jobs[0].register[1]: must be an object"},
      {R"({"jobs":[{"PrnReqID":"A","pdf":{"pages":0}}]})", "jobs[0].pdf.pages: must lie between 1"},
      {R"({"jobs":[{"PrnReqID":"A","pdf":{"page":2}}]})", "jobs[0].pdf.page: not a known key"},
      {R"({"jobs":[{"PrnReqID":"A","pdf":{},"data":"x"}]})", "jobs[0]: give either data or data_file or pdf"},
      {R"({"replies":[{},{"dealy_ms":5}]})", "replies[1].dealy_ms: not a known key"},
      {R"({"replies":[{"match":{"nth":"2"}}]})", "replies[0].match.nth: must be a whole number"},
      {R"({"replies":[{"json":{},"body":""}]})", "replies[0]: give only one of"},
      {R"({"pdf":{"json":{},"data":"PK"}})", "pdf: give either an archive"},
      {R"({"pdf":{"data":"PK","status":99}})", "pdf.status: must lie between 100"},
      {R"({"reply":[]})", "scenario: reply: not a known key"},
      // A misspelt key inside a job, its own or the list's, is named rather than sent on.
      {R"({"jobs":[{"PrnReqID":"A","maek":{"status":"-4"}}]})", "jobs[0].maek: not a known key"},
      {R"({"jobs":[{"PrnReqID":"A"},{"PrnReqID":"B","PrnNmae":"P"}]})", "jobs[1].PrnNmae: not a known key"},
      // Two jobs of one PrnReqID (a number and its text are the same to the service).
      {R"({"jobs":[{"PrnReqID":"A"},{"PrnReqID":"B"},{"PrnReqID":"A"}]})",
       "jobs[2].PrnReqID: \"A\" is the PrnReqID of jobs[0] too"},
      {R"({"jobs":[{"PrnReqID":7},{"PrnReqID":"7"}]})", "jobs[1].PrnReqID: \"7\" is the PrnReqID of jobs[0]"},
  };
  // No throw is a failure. An exception other than runtime_error is not caught and fails the test
  // too.
  for (const auto& c : cases) {
    try {
      ParseScenario(c.text, "/nonexistent");
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// Each test gets a fresh temporary folder for scenario, record and uploads. The fast clock runs
// rule delays 200 times faster, so a delay_ms of 30000 waits about 150 ms of real time.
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
  // The simulator picks its own port, and port() reads it back.
  ServiceSim sim(servicesim::LoadScenario(dir_.file("s.json")), dir_.file("record.jsonl"));
  int port = sim.port();

  // The list answer is StatusCode 0, then the keys of "list", then BatPrnList with each job's
  // PrnReqID and TantoNCD. data, data_file and make are not sent.
  EXPECT_EQ(Post(port, kMain, Body("UTL805210", ",'JobID':1")).body,
            R"({"StatusCode":"0","Extra":"x","BatPrnList":[{"PrnReqID":"R1","TantoNCD":"T1"},)"
            R"({"PrnReqID":"R2","TantoNCD":"T2"}]})");
  EXPECT_EQ(Post(port, "/Ruvix/print/Batch.action", "printid=R1&userid=T1").body,
            R"({"status":"1","filePath":"/rsi/R1.rsi"})");
  // R2's make replaces the default creation answer that R1 gets. An unknown printid such as R9
  // gets -2.
  EXPECT_EQ(Post(port, "/Ruvix/print/Batch.action", "printid=R2&userid=T2").body, R"({"status":"-3"})");
  EXPECT_EQ(Post(port, "/Ruvix/print/Batch.action", "printid=R9&userid=T2").body, R"({"status":"-2"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805220", ",'TantoNCD':'T1','PrnReqID':'R1','FilePath':''")).body,
            R"({"StatusCode":"1"})");
  // The download returns data_file's bytes unchanged, the zero byte included. An unknown PrnReqID
  // gets 404 with an empty body.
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
  // FileData is percent-decoded before it is recorded: QQ%3d%3d is kept as QQ==.
  EXPECT_EQ(Post(port, kMain, Body("UTL805230", ",'FileData':\"QQ%3d%3d\"")).body, R"({"StatusCode":"0"})");
  EXPECT_EQ(Post(port, kMain, Body("UTL805330", ",'DLID':5")).body, "PK-archive");
  EXPECT_EQ(Post(port, "/elsewhere", "x=1").status, 404);

  auto reqs = sim.Requests();
  // 13 requests counting the /elsewhere 404. In arrival order, index 9 is the registration and
  // index 10 the upload.
  ASSERT_EQ(reqs.size(), 13u);
  EXPECT_EQ(reqs[9].prog, "UTL805120");
  EXPECT_EQ(reqs[9].Param("CliName"), "\xE3\x81\x82\\");  // the registration's texts are UTF-8
  EXPECT_EQ(reqs[10].Param("FileData"), "QQ==");
  // The record is read after Stop. It holds one line per request, 404s included.
  sim.Stop();
  std::string record = vstest::ReadFile(dir_.file("record.jsonl"));
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 13);
  // The print data creation has no param object: it is recorded, and counted, by its action,
  // the name a rule matches it by; its form fields are all it sends.
  EXPECT_NE(record.find(R"("seq":4,"method":"POST","path":"/Ruvix/print/Batch.action","prog":"Batch.action","nth":3,)"
                        R"("status":200,"form":{"printid":"R9","userid":"T2"},"param":{}})"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find(R"("seq":1,"method":"POST","path":"/Ruvix/print/BatchMain.action","prog":"UTL805210")"),
            std::string::npos)
      << record;
  // A bare number in the param object is recorded as text: DLID 5 becomes "5".
  EXPECT_NE(record.find(R"("param":{"ProgID":"UTL805330","RequestVersion":"0100","DLID":"5"})"), std::string::npos);
}

// nth counts every request of a prog, whether or not a rule answered it. Tracing the calls: the
// first UTL805320 (R1, nth 1) matches no rule and gets the default 0. The second (nth 2) gets 503
// busy. The third is R2 and gets -80. The R1 creation rule has times 1: it answers -6 once and
// then runs out, leaving the default answer.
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
  // The path differs from the one in the scenario; creation is matched by its action name
  // Batch.action, not by the full path.
  EXPECT_EQ(Post(port, "/p/Batch.action", "printid=R1&userid=T").body, R"({"status":"-6"})");
  EXPECT_EQ(Post(port, "/p/Batch.action", "printid=R1&userid=T").body, R"({"status":"1","filePath":"/rsi/R1.rsi"})");
  // Half a minute of delay (well within the client's time-out) on a clock 200 times faster.
  EXPECT_EQ(Post(port, kMain, Body("UTL805210", ",'JobID':1")).body, R"({"StatusCode":"-300"})");
}

TEST_F(Sim, TheProgramServesAScenarioUntilItIsStopped) {
  // The build folder: from CTest, or four levels above this test program.
  const char* env = getenv("VS_TEST_BIN_DIR");
  // parent_path four times climbs from the test binary's folder to the build folder.
  std::string bin = env ? env : std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path().parent_path().string();
  std::string exe = bin + "/tools/servicesim/servicesim";
  vstest::WriteFile(dir_.file("s.json"), R"({"jobs":[{"PrnReqID":"R1","data":"D"}]})");
  std::string portFile = dir_.file("port"), record = dir_.file("rec.jsonl");
  vstest::WriteFile(record, "{\"earlier\":1}\n");  // the record is appended to
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's stdout goes to /dev/null so the program's output does not mix with the test's.
    freopen("/dev/null", "w", stdout);
    execl(exe.c_str(), exe.c_str(), "--scenario", dir_.file("s.json").c_str(), "--record", record.c_str(),
          "--port-file", portFile.c_str(), (char*)nullptr);
    // Reached only when execl fails; _exit keeps the forked copy from running the rest of the
    // test.
    _exit(127);
  }
  int port = 0;
  // atoi of a file that is still empty or partly written gives 0, so polling goes on until a port
  // number is there.
  ASSERT_TRUE(vstest::WaitUntil([&] { return (port = atoi(vstest::ReadFile(portFile).c_str())) > 0; }));
  EXPECT_EQ(Post(port, kMain, Body("UTL805310", ",'FilePath':'','PrnReqID':'R1' ")).body, "D");
  // SIGTERM must end the program with exit status 0. waitpid reaps it before the record is read.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string lines = vstest::ReadFile(record);
  // rfind at position 0 tests for a prefix: the line written before the run must still come first.
  EXPECT_EQ(lines.rfind("{\"earlier\":1}\n", 0), 0u) << lines;
  EXPECT_NE(lines.find("\"prog\":\"UTL805310\""), std::string::npos);
}

// Each job steps through its own make and register lists, repeating the last entry, and a single
// object repeats forever. A drop rule answers first and consumes no entry of R1's list. R2 has no
// register or result of its own and gets the defaults 1 and 0.
TEST_F(Sim, EachJobAnswersWithItsOwnRepliesInTurnTheLastRepeating) {
  ServiceSim sim(ParseScenario(R"({
    "jobs": [
      {"PrnReqID": "R1", "TantoNCD": "T1",
       "make": [{"status": "-4"}, {"status": "1", "filePath": "/x/R1"}],
       "register": [{"StatusCode": "0"}, {"StatusCode": "0"}, {"StatusCode": "1"}],
       "result": {"StatusCode": "-80"}},
      {"PrnReqID": "R2", "make": [{"status": "-4"}, {"status": "-6"}]}
    ],
    "pdf": {"json": {"StatusCode": "-9"}, "status": 500},
    "replies": [{"match": {"prog": "Batch.action", "printid": "R1"}, "drop": true, "times": 1}]
  })", ""));
  int port = sim.port();
  auto make = [&](const std::string& id) { return Post(port, "/p/Batch.action", "printid=" + id + "&userid=T"); };
  auto regist = [&](const std::string& id) {
    return Post(port, kMain, Body("UTL805220", ",'TantoNCD':'T','PrnReqID':'" + id + "','FilePath':''")).body;
  };
  auto result = [&](const std::string& id) {
    return Post(port, kMain, Body("UTL805320", ",'TantoNCD':'T','PrnReqID':'" + id + "','PrnSts':1,'PrnPage':1")).body;
  };
  // The drop rule closes the connection without an answer, so got is false.
  EXPECT_FALSE(make("R1").got);  // dropped by the rule: none of R1's own replies is used
  EXPECT_EQ(make("R2").body, R"({"status":"-4"})");
  EXPECT_EQ(make("R1").body, R"({"status":"-4"})");
  EXPECT_EQ(make("R1").body, R"({"status":"1","filePath":"/x/R1"})");
  EXPECT_EQ(make("R1").body, R"({"status":"1","filePath":"/x/R1"})");
  EXPECT_EQ(make("R2").body, R"({"status":"-6"})");
  for (const char* code : {"0", "0", "1", "1"}) EXPECT_EQ(regist("R1"), std::string(R"({"StatusCode":")") + code + "\"}");
  EXPECT_EQ(regist("R2"), R"({"StatusCode":"1"})");
  EXPECT_EQ(result("R1"), R"({"StatusCode":"-80"})");
  EXPECT_EQ(result("R1"), R"({"StatusCode":"-80"})");
  EXPECT_EQ(result("R2"), R"({"StatusCode":"0"})");
  Reply pdf = Post(port, kMain, Body("UTL805330", ",'DLID':7"));
  EXPECT_EQ(pdf.status, 500);
  EXPECT_EQ(pdf.body, R"({"StatusCode":"-9"})");
}

// A pdf object makes a document with pages pages, 1 when not given. Properties that are not given
// are absent from /Info, which prop reads as empty text.
TEST_F(Sim, MakesPdfPrintDataWithItsPagesAndDocumentProperties) {
  ServiceSim sim(ParseScenario(R"({"jobs": [
    {"PrnReqID": "R1", "pdf": {"pages": 3, "title": "請求書 (A&B) \"x\"", "author": "経理", "keywords": "k1, k2"}},
    {"PrnReqID": "R2", "pdf": {}}
  ]})", ""));
  struct Want {
    const char* id;
    size_t pages;
    const char* title;
    const char* author;
    const char* keywords;
  } wants[] = {{"R1", 3, "請求書 (A&B) \"x\"", "経理", "k1, k2"}, {"R2", 1, "", "", ""}};
  for (const auto& w : wants) {
    std::string pdf = Post(sim.port(), kMain, Body("UTL805310", std::string(",'FilePath':'','PrnReqID':'") + w.id + "' ")).body;
    QPDF q;
    q.processMemoryFile(w.id, pdf.data(), pdf.size());
    EXPECT_EQ(QPDFPageDocumentHelper(q).getAllPages().size(), w.pages) << w.id;
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    auto prop = [&](const char* key) {
      // When /Info or the key is absent, prop returns empty text instead of calling getUTF8Value
      // on a null handle.
      return info.isDictionary() && info.hasKey(key) ? info.getKey(key).getUTF8Value() : std::string();
    };
    EXPECT_EQ(prop("/Title"), w.title) << w.id;
    EXPECT_EQ(prop("/Author"), w.author) << w.id;
    EXPECT_EQ(prop("/Keywords"), w.keywords) << w.id;
  }
}

// The third constructor argument is the upload folder. Only a decoded upload is written there,
// under a six-digit number, then the name with every '.' and '/' turned into '_', then .zip. So
// ../../x/ becomes ______x_ and cannot leave the folder.
TEST_F(Sim, LogUploadIsKeptDecodedUnderANameOfItsOwn) {
  std::string uploads = dir_.file("up");
  ServiceSim sim(ParseScenario("{}", ""), dir_.file("rec.jsonl"), uploads);
  std::string zip("PK\x03\xfb\xef\xbe\xff\xff\xff\x04", 10);  // Base64 with "+" and "/"
  std::string b64 = Base64(zip);
  ASSERT_TRUE(b64.find('+') != std::string::npos && b64.find('/') != std::string::npos) << b64;
  auto upload = [&](const std::string& name, const std::string& data) {
    return Post(sim.port(), kMain,
                "userid=u&param={'ProgID':'UTL805230','RequestVersion':'0100','TantoNCD':'u','FileName':'" +
                    Escape(name, '\'') + "','FileData':\"" + Escape(data, '"') + "\"}&checksum=0")
        .body;
  };
  EXPECT_EQ(upload("../../x/20261214201500_RorAZevo", b64), R"({"StatusCode":"0"})");
  // Padding in the middle (QQ=A) and empty data are both refused with -1 and nothing is written.
  EXPECT_EQ(upload("bad", "QQ=A"), R"({"StatusCode":"-1"})");
  EXPECT_EQ(upload("bad", ""), R"({"StatusCode":"-1"})");

  std::vector<std::filesystem::path> kept;
  for (const auto& e : std::filesystem::directory_iterator(uploads)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].filename().string(), "000001_______x_20261214201500_RorAZevo.zip");
  EXPECT_EQ(vstest::ReadFile(kept[0].string()), zip);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("x")));
  auto reqs = sim.Requests();
  EXPECT_EQ(reqs[0].uploadFile, kept[0].string());
  EXPECT_EQ(reqs[0].uploadData, zip);
  EXPECT_EQ(reqs[1].uploadError, "FileData is not Base64");
  auto lines = RecordLines(dir_.file("rec.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  // The record keeps the upload's size and the file it went to, not its bytes.
  EXPECT_EQ(lines[0]["upload"], (nlohmann::json{{"bytes", zip.size()}, {"file", kept[0].string()}}));
  EXPECT_EQ(lines[1]["upload"]["error"], "FileData is not Base64");
}

// The names carry quotes, backslashes, &, % and + through Escape, plus non-ASCII text. TrayNo and
// Sort stay numbers in the parsed array.
TEST_F(Sim, PrinterRegistrationArrayArrivesIntact) {
  ServiceSim sim(ParseScenario("{}", ""), dir_.file("rec.jsonl"));
  const char* names[][2] = {{"Office \"A\"", "Tray 1"},
                            {"\\\\srv\\Share P", "---"},
                            {"R&D 100%+1", "a\\\"b"},
                            {"経理部プリンター", "トレイ２"}};
  nlohmann::json want = nlohmann::json::array();
  std::string array;
  int n = 0;
  for (const auto& [prn, tray] : names) {
    ++n;
    want.push_back({{"PrnName", prn}, {"TrayName", tray}, {"TrayNo", n + 1}, {"Sort", n}});
    array += std::string(n > 1 ? "," : "") + "{\"PrnName\":\"" + Escape(prn, '"') + "\",\"TrayName\":\"" +
             Escape(tray, '"') + "\",\"TrayNo\":" + std::to_string(n + 1) + ",\"Sort\":" + std::to_string(n) + "}";
  }
  auto regist = [&](const std::string& printers) {
    return Post(sim.port(), kMain,
                "userid=u&param={\"ProgID\":\"UTL805120\",\"RequestVersion\":\"0100\",\"SocietyNCD\":\"S\","
                "\"KaishaNCD\":\"K\",\"SoshikiKbn\":1,\"CliName\":\"pc\",\"PrinterData\":[" +
                    printers + "]}&checksum=0")
        .body;
  };
  EXPECT_EQ(regist(array), R"({"StatusCode":"0"})");
  // An entry without TrayName is refused, and the error names its index and key.
  EXPECT_EQ(regist("{\"PrnName\":\"x\",\"TrayNo\":1,\"Sort\":1}"), R"({"StatusCode":"-1"})");
  // The last entry lacks its closing brace, so the array does not parse.
  EXPECT_EQ(regist("{\"PrnName\":\"x\\\"\",\"TrayName\":\"t\",\"TrayNo\":1,\"Sort\":1"), R"({"StatusCode":"-1"})");

  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  // Dumping and parsing again compares the printers as JSON values.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].printers.dump()), want);
  EXPECT_EQ(reqs[1].printersError, "PrinterData[0].TrayName is not a text");
  EXPECT_NE(reqs[2].printersError.find("not JSON"), std::string::npos) << reqs[2].printersError;
  auto lines = RecordLines(dir_.file("rec.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["printers"], want);
  EXPECT_EQ(lines[1]["printers_error"], "PrinterData[0].TrayName is not a text");
}

// The delayed list request only ties up its own connection: 8 jobs times 6 rounds must each get
// their turn's answer (-4, -5, then 1 repeating) while it still waits.
TEST_F(Sim, ADelayedReplyHoldsUpNoOtherAndEndsWithTheServer) {
  // Eight jobs, each with its own creation replies, driven at once from eight threads while a
  // list request waits out a day's delay (hours of real time even on the sped-up clock).
  const int kJobs = 8, kRounds = 6;
  std::string jobs;
  for (int i = 0; i < kJobs; ++i)
    jobs += std::string(i ? "," : "") + R"({"PrnReqID":"J)" + std::to_string(i) +
            R"(","make":[{"status":"-4"},{"status":"-5"},{"status":"1"}]})";
  auto sim = std::make_unique<ServiceSim>(ParseScenario(
      R"({"jobs":[)" + jobs + R"(],"replies":[{"match":{"prog":"UTL805210"},"delay_ms":86400000}]})", ""));
  int port = sim->port();
  std::atomic<bool> slowDone{false};
  std::thread slow([&] {
    // A client time-out of two days in seconds, so the client never gives up first.
    Post(port, kMain, Body("UTL805210", ",'JobID':1"), 2 * 86400);
    slowDone = true;
  });
  // The workers start only once the slow request is recorded and already waiting.
  auto arrived = [&] { return !sim->Requests().empty(); };
  ASSERT_TRUE(vstest::WaitUntil(arrived));

  std::atomic<int> inTurn{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kJobs; ++i)
    workers.emplace_back([&, i] {
      for (int k = 0; k < kRounds; ++k) {
        std::string want = k == 0 ? "-4" : k == 1 ? "-5" : "1";
        if (Post(port, "/p/Batch.action", "printid=J" + std::to_string(i) + "&userid=T").body ==
            "{\"status\":\"" + want + "\"}")
          ++inTurn;
      }
    });
  for (auto& t : workers) t.join();
  EXPECT_EQ(inTurn.load(), kJobs * kRounds);
  EXPECT_FALSE(slowDone.load());
  // 1 slow request plus 8 × 6 creations gives 49.
  EXPECT_EQ(sim->Requests().size(), 1u + kJobs * kRounds);
  sim->Stop();  // ends the wait instead of sitting it out
  slow.join();
  EXPECT_TRUE(slowDone.load());
}

// A held reply is recorded at once and answered only when the test lets it go: every one held
// then, none that comes later (a release with nothing held lets nothing through), and none other
// waits for it. The stop lets the held ones go, so that no connection is left waiting.
TEST_F(Sim, HeldRepliesWaitForTheTestAndEndWithTheServer) {
  // Every UTL805320 is held and recorded. After release each held one gets -80.
  auto sim = std::make_unique<ServiceSim>(ParseScenario(
      R"({"jobs":[{"PrnReqID":"R1"}],"replies":[{"match":{"prog":"UTL805320"},"hold":true,"json":{"StatusCode":"-80"}}]})",
      ""));
  const int port = sim->port();
  sim->ReleaseHeld();  // nothing held: the requests below are held all the same
  std::atomic<int> answered{0};
  std::vector<Reply> replies(3);
  std::vector<std::thread> held;
  // Each thread writes only its own replies slot. held is only grown on the test thread, before
  // the threads are joined.
  auto post = [&](int i) {
    held.emplace_back([&, i] {
      replies[i] = Post(port, kMain, Body("UTL805320", ",'PrnReqID':'R1'"));
      ++answered;
    });
  };
  post(0);
  post(1);
  // Both requests wait in the simulator before anything is released.
  ASSERT_TRUE(vstest::WaitUntil([&] { return sim->HeldCount() == 2; }));
  EXPECT_EQ(sim->Requests().size(), 2u);  // recorded as they came
  // A request of no held rule is answered meanwhile, and the held ones still wait.
  EXPECT_EQ(Post(port, kMain, Body("UTL805310", ",'FilePath':'','PrnReqID':'R1'")).status, 200);
  EXPECT_EQ(answered.load(), 0);

  sim->ReleaseHeld();
  // Release answers only the requests that were held when it was called.
  ASSERT_TRUE(vstest::WaitUntil([&] { return answered == 2; }));
  EXPECT_EQ(sim->HeldCount(), 0);
  for (int i : {0, 1}) EXPECT_EQ(replies[i].body, R"({"StatusCode":"-80"})") << i;

  post(2);
  // A request after the release is held again, because the rule has no times limit.
  ASSERT_TRUE(vstest::WaitUntil([&] { return sim->HeldCount() == 1; }));
  EXPECT_EQ(answered.load(), 2);
  sim->Stop();  // lets it go instead of leaving it waiting
  for (auto& t : held) t.join();
  EXPECT_EQ(answered.load(), 3);
  EXPECT_EQ(sim->HeldCount(), 0);
}

}  // namespace
