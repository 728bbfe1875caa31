// Properties and PARAM tags of the control: defaults, widths, the server address, the work
// folder's name, the inert instances and the debug log lines of its release.
#include "control_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "comobj.h"

namespace {

using vtptest::Control;
using vtptest::ControlTest;
using vtptest::Sjis;

std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(ControlTest, ActiveControlStartsWithItsDefaults) {
  Control c;
  const std::pair<const char*, LONG> defaults[] = {
      {"ComServer_Port", 80},   {"ComServer_HttpOrHttps", 0}, {"ConnectTimeOut", 60},
      {"Error_RetryCount", 3},  {"Error_RetryWaitTime", 5000}, {"PollingRetryCount", 6},
      {"PollingRetryWaitTime", 10}, {"MultiplexExec", 0},   {"ExecDone", 0},
      {"GamenMode", 0},         {"DebugLogMode", 0},          {"DebugLogValue", 0},
  };
  for (auto& [name, value] : defaults) EXPECT_EQ(c.Long(name), value) << name;
  for (const char* name : {"UserID", "ComServer", "Command", "WorkFolder", "JobID", "DebugStatusString"})
    EXPECT_EQ(c.Text(name), u"") << name;
}

TEST_F(ControlTest, TextsAreCutToTheirMembersAtCharacterBoundaries) {
  struct Case {
    const char* name;
    std::u16string value;
    size_t bytes;  // what reads back, in the ANSI code page
  } cases[] = {
      {"UserID", Repeat(u"u", 300), 255},     {"RequestVersion", Repeat(u"v", 20), 15},
      {"SocietyNCD", Repeat(u"s", 256), 255}, {"KaishaNCD", Repeat(u"k", 255), 255},
      {"SoshikiKbn", Repeat(u"o", 16), 15},   {"JobID", Repeat(u"j", 64), 63},
      {"DLID", Repeat(u"d", 100), 63},        {"SessionID", Repeat(u"x", 128), 127},
      {"WorkFolder", Repeat(u"w", 300), 255},
      // 200 double-byte characters: 255 would split one, so 127 characters stay.
      {"UserID", Repeat(u"あ", 200), 254},    {"JobID", u"a" + Repeat(u"あ", 40), 63},
  };
  Control c;
  for (auto& t : cases) {
    c.PutText(t.name, t.value);
    std::u16string back = c.Text(t.name);
    EXPECT_EQ(back, t.value.substr(0, back.size())) << t.name;
    std::string utf8;
    for (char16_t ch : back) utf8 += ch < 0x80 ? std::string(1, char(ch)) : std::string("あ");
    EXPECT_EQ(Sjis(utf8).size(), t.bytes) << t.name;
  }
  VARIANT null_text;
  VariantInit(&null_text);
  null_text.vt = VT_BSTR;  // a null BSTR clears the member
  EXPECT_EQ(c.Put("UserID", null_text), S_OK);
  EXPECT_EQ(c.Text("UserID"), u"");
}

TEST_F(ControlTest, ParamTagsAreCutLikePutsAndOnlyStored) {
  Control c({{u"JobID", Repeat(u"9", 100)},
             {u"UserID", u"user1"},
             {u"SessionID", Repeat(u"s", 200)},
             {u"GamenMode", u"  5xyz"},
             {u"Command", u"ExecBatPrint"},
             {u"ConnectTimeOut", u"1"}});  // not a PARAM the control reads
  EXPECT_EQ(c.Text("JobID"), Repeat(u"9", 63));
  EXPECT_EQ(c.Text("UserID"), u"user1");
  EXPECT_EQ(c.Text("SessionID").size(), 127u);
  EXPECT_EQ(c.Long("GamenMode"), 5);
  EXPECT_EQ(c.Text("Command"), u"ExecBatPrint");
  EXPECT_EQ(c.Long("ConnectTimeOut"), 60);
  EXPECT_EQ(c.Long("MultiplexExec"), 0);
  c.PutLong("GamenMode", 9);  // a stop request, not a value
  EXPECT_EQ(c.Long("GamenMode"), 5);
}

TEST_F(ControlTest, ServerAddressSetsSchemePortHostAndPath) {
  struct Case {
    std::u16string url;
    std::u16string host;
    LONG port;
    LONG https;
  } cases[] = {
      {u"https://h:8443/ctx", u"h", 8443, 1},
      {u"http://server.example", u"server.example", 80, 0},
      {u"https://secure.example/a/b?x=1", u"secure.example", 443, 1},
      {u"not a url", u"", 0, 0},
  };
  for (auto& t : cases) {
    Control put;
    put.PutText("ComServer", t.url);
    EXPECT_EQ(put.Text("ComServer"), t.host);
    EXPECT_EQ(put.Long("ComServer_Port"), t.port);
    EXPECT_EQ(put.Long("ComServer_HttpOrHttps"), t.https);
    put.Release();
    Control param(std::map<std::u16string, std::u16string>{{u"ComServer", t.url}});
    EXPECT_EQ(param.Text("ComServer"), t.host);
    EXPECT_EQ(param.Long("ComServer_Port"), t.port);
    EXPECT_EQ(param.Long("ComServer_HttpOrHttps"), t.https);
  }
  Control c;
  c.PutLong("ComServer_Port", 9000);
  c.PutText("ComServer", u"http://h/");
  EXPECT_EQ(c.Long("ComServer_Port"), 80);  // the address replaces the port written before
  c.PutLong("ComServer_Port", 9000);
  EXPECT_EQ(c.Long("ComServer_Port"), 9000);
}

TEST_F(ControlTest, NumbersAreStoredUncheckedAndPollingSettingsAreShared) {
  Control c;
  c.PutLong("DebugLogMode", -2);
  EXPECT_EQ(c.Long("DebugLogMode"), -2);
  c.PutLong("ExecDone", 7);
  EXPECT_EQ(c.Long("ExecDone"), 7);
  c.PutLong("ConnectTimeOut", -1);
  EXPECT_EQ(c.Long("ConnectTimeOut"), -1);
  c.PutLong("MultiplexExec", 1);  // read-only in effect
  EXPECT_EQ(c.Long("MultiplexExec"), 0);
  c.PutText("DebugStatusString", u"aé日");  // é has no place in the ANSI code page
  EXPECT_EQ(c.Text("DebugStatusString"), u"a?日");
  VARIANT b;
  VariantInit(&b);
  b.vt = VT_BOOL;
  b.boolVal = VARIANT_TRUE;
  EXPECT_EQ(c.Put("Enabled", b), S_OK);
  VARIANT e = c.Get("Enabled");
  EXPECT_EQ(e.vt, VT_BOOL);
  EXPECT_EQ(e.boolVal, VARIANT_TRUE);
}

TEST_F(ControlTest, SecondControlInTheProcessIsInertForItsWholeLife) {
  std::string folder = dir.file("log") + "/";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  Control first;
  first.PutText("WorkFolder", std::u16string(folder.begin(), folder.end()));
  first.PutText("Command", u"First");
  {
    Control second;
    EXPECT_EQ(second.Long("MultiplexExec"), 1);
    EXPECT_EQ(second.Long("ConnectTimeOut"), 0);  // no defaults
    second.PutText("Command", u"ExecBatPrint");   // ignored: not stored, not logged
    EXPECT_EQ(second.Text("Command"), u"");
    second.PutText("UserID", u"still works");
    EXPECT_EQ(second.Text("UserID"), u"still works");
  }
  std::string log = vstest::ReadFile(folder + "RorAZevo.Log");
  EXPECT_EQ(log.find("ExecBatPrint"), std::string::npos);
  EXPECT_EQ(log.find(Sjis("Mutex解放")), std::string::npos);  // the second released nothing
  EXPECT_EQ(first.Long("MultiplexExec"), 0);
  first.PutText("Command", u"Again");
  EXPECT_EQ(first.Text("Command"), u"Again");
  first.Release();
  log = vstest::ReadFile(folder + "RorAZevo.Log");
  EXPECT_NE(log.find(Sjis("終了時コマンド=Again ログ転送実行=0")), std::string::npos);
  EXPECT_NE(log.find(Sjis("Mutex解放")), std::string::npos);
  Control after;  // the mutex is gone with the first control
  EXPECT_EQ(after.Long("MultiplexExec"), 0);
  EXPECT_EQ(after.Long("ConnectTimeOut"), 60);
}

TEST_F(ControlTest, GetComputerNameInitParamMakesTheControlInert) {
  std::string folder = dir.file("");
  Control c(std::map<std::u16string, std::u16string>{{u"Command", u"getComputerName_INIT"}});
  EXPECT_EQ(c.Long("MultiplexExec"), 1);
  c.PutText("WorkFolder", std::u16string(folder.begin(), folder.end()));
  c.PutText("Command", u"ExecBatPrint");
  EXPECT_EQ(c.Text("Command"), u"getComputerName_INIT");
  {
    Control second;  // it still holds the mutex
    EXPECT_EQ(second.Long("MultiplexExec"), 1);
  }
  c.Release();  // its final release runs and frees the mutex
  std::string log = vstest::ReadFile(folder + "RorAZevo.Log");
  EXPECT_NE(log.find(Sjis("終了時コマンド=getComputerName_INIT ログ転送実行=0")), std::string::npos);
  EXPECT_NE(log.find(Sjis("Mutex解放")), std::string::npos);
  Control next;
  EXPECT_EQ(next.Long("MultiplexExec"), 0);
}

TEST_F(ControlTest, ReleaseLogsCommandTransferBalanceAndMutex) {
  std::string folder = dir.file("");
  {
    Control c;
    c.PutText("Command", u"before the log is on");  // logged nowhere
    c.PutText("WorkFolder", std::u16string(folder.begin(), folder.end()));
    c.PutText("Command", u"execbatprint");
  }
  std::string log = vstest::ReadFile(folder + "RorAZevo.Log");
  EXPECT_EQ(log.find("before the log"), std::string::npos);
  const char* lines[] = {"プロパイティ呼び出し　m_Command=execbatprint", "終了時コマンド=execbatprint ログ転送実行=1",
                         "メモリ差し引き=", "Mutex解放"};
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = log.find(Sjis(line), at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
}

// The work folder is the log's folder under its own characters on disk. A folder the code page
// cannot hold is refused with its reason: with "?" in its place the log would go elsewhere.
TEST_F(ControlTest, WorkFolderKeepsItsNameOnDiskOrIsRefused) {
  const std::string base = dir.file("w");
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  const std::u16string good = plat::Utf8ToUtf16(base + "/請求書ｾｲｷｭｳソ表～/");
  Control c;
  c.PutText("WorkFolder", good);
  for (const char* odd : {"〜", "😀", "¥"}) {
    SCOPED_TRACE(odd);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = plat::Utf8ToBstr(base + "/x" + odd + "/");
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&v, &named, 1, 1};
    EXCEPINFO e{};
    EXPECT_EQ(c.get()->Invoke(c.Id("WorkFolder"), IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, &e, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(e.scode, E_INVALIDARG);
    std::string why = plat::BstrToUtf8(e.bstrDescription);
    EXPECT_NE(why.find("WorkFolder"), std::string::npos) << why;
    EXPECT_NE(why.find("使用できない文字"), std::string::npos) << why;
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    VariantClear(&v);
    EXPECT_EQ(c.Text("WorkFolder"), good);  // the folder set before stays
  }
  c.PutText("Command", u"Nothing");
  c.Release();
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(base)) made.push_back(entry.path().filename());
  EXPECT_EQ(made, std::vector<std::string>{"請求書ｾｲｷｭｳソ表～"});
  std::string log = vstest::ReadFile(base + "/請求書ｾｲｷｭｳソ表～/RorAZevo.Log");
  EXPECT_NE(log.find(Sjis("m_Command=Nothing")), std::string::npos);
}

}  // namespace
