// Properties and PARAM tags of the control: defaults, widths, the server address, the work
// folder's name and length, the inert instances and the debug log lines of its release.
#include "control_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "../support/zipread.h"
#include "comobj.h"
#include "logtext.h"
#include "scenario.h"
#include "service.h"

namespace {

using vtptest::Control;
using vtptest::ControlTest;
using vtptest::Sjis;

std::u16string Repeat(const std::u16string& s, int n) {
  std::u16string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Writes a value (UTF-8) that the control must refuse with E_INVALIDARG; the reason it gives.
std::string PutRefused(Control& c, const std::string& name, const std::string& value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = plat::Utf8ToBstr(value);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p{&v, &named, 1, 1};
  EXCEPINFO e{};
  EXPECT_EQ(c.get()->Invoke(c.Id(name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, &e, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(e.scode, E_INVALIDARG);
  std::string why = e.bstrDescription ? plat::BstrToUtf8(e.bstrDescription) : "";
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
  VariantClear(&v);
  return why;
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
    std::string why = PutRefused(c, "WorkFolder", base + "/x" + odd + "/");
    EXPECT_NE(why.find("WorkFolder"), std::string::npos) << why;
    EXPECT_NE(why.find("使用できない文字"), std::string::npos) << why;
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

// A work folder is a prefix of every name the log and its transfer make: the log, the rotated
// log, the transfer's set-aside folder and archive, and the log files moved into it, whose paths
// the transfer holds in MAX_PATH bytes. A folder they cannot use whole (longer than 220 bytes in
// Shift-JIS, or with a name longer than the disk's 255 bytes in UTF-8) is refused when it is set,
// never cut: nothing is made under it, and the folder set before keeps the log. Any other folder
// has its log, the rotated one too, go up whole at the release.
TEST_F(ControlTest, WorkFolderIsRefusedWhenItsLogCouldNotGoUpWhole) {
  servicesim::ServiceSim sim(servicesim::ParseScenario("{}", ""));
  const std::u16string server = plat::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(sim.port()) + "/Ruvix/print/");
  const std::string kanji40 = [] {
    std::string k;
    for (int i = 0; i < 40; ++i) k += "作";
    return k;
  }();
  // A folder under `base`, ending in "/", of exactly `bytes` bytes in Shift-JIS: names of 40
  // kanji (80 bytes, 120 on the disk), then one of ASCII.
  auto folderOf = [&](const std::string& base, size_t bytes) {
    std::string f = base + "/";
    while (Sjis(f).size() + 82 < bytes) f += kanji40 + "/";
    return f + std::string(bytes - Sjis(f).size() - 1, 'x') + "/";
  };
  auto uploads = [&] {
    std::vector<servicesim::ServiceRequest> out;
    for (const auto& r : sim.Requests())
      if (r.prog == "UTL805230") out.push_back(r);
    return out;
  };
  struct Case {
    const char* name;
    size_t bytes;  // 0: a folder named by 90 kanji (180 bytes in Shift-JIS, 270 on the disk)
    bool taken;
  } cases[] = {{"220 bytes", 220, true},  {"221 bytes", 221, false}, {"223 bytes", 223, false},
               {"224 bytes", 224, false}, {"240 bytes", 240, false}, {"255 bytes", 255, false},
               {"300 bytes", 300, false}, {"90 kanji", 0, false}};
  int i = 0;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    const std::string base = dir.file("case" + std::to_string(i)), earlier = dir.file("earlier" + std::to_string(i)) + "/";
    ++i;
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    std::string folder;
    if (t.bytes == 0) {
      folder = base + "/" + kanji40 + kanji40 + kanji40.substr(0, 10 * 3) + "/";
      ASSERT_LE(Sjis(folder).size(), 220u);  // refused for its name alone
    } else {
      folder = folderOf(base, t.bytes);
      ASSERT_EQ(Sjis(folder).size(), t.bytes);
    }
    const size_t before = uploads().size();
    {
      // A control whose last command asks for the log transfer at its release.
      Control c(std::map<std::u16string, std::u16string>{{u"Command", u"ExecBatPrint"}});
      c.PutText("ComServer", server);
      c.PutText("UserID", u"u1");
      if (t.taken) {
        std::filesystem::create_directories(folder);
        vstest::WriteFile(folder + "RorAZevo.Log", "old\r\n");
        vstest::WriteFile(folder + "ActvXTest_o.Log", "older\r\n");
        c.PutText("WorkFolder", plat::Utf8ToUtf16(folder));
      } else {
        c.PutText("WorkFolder", plat::Utf8ToUtf16(earlier));
        std::string why = PutRefused(c, "WorkFolder", folder);
        EXPECT_NE(why.find("WorkFolder"), std::string::npos) << why;
        EXPECT_NE(why.find("長すぎます"), std::string::npos) << why;
        EXPECT_EQ(c.Text("WorkFolder"), plat::Utf8ToUtf16(earlier));  // never a cut value
      }
    }
    const std::vector<servicesim::ServiceRequest> up = uploads();
    if (up.size() != before + 1) {  // the release's transfer, of one folder or the other
      ADD_FAILURE() << "no log went up";
      continue;
    }
    EXPECT_EQ(up.back().uploadError, "");
    const std::string logFolder = t.taken ? folder : earlier;
    // The log of the release after the upload, in a fresh file.
    const std::string rest = vstest::ReadDebugLogUtf8(logFolder);
    EXPECT_EQ(vstest::CountLines(rest, "Make_ThreadLogTransfer終了 結果=0"), 1) << rest;
    std::vector<std::string> left;
    std::error_code none;
    for (const auto& e : std::filesystem::directory_iterator(logFolder, none)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"RorAZevo.Log"});
    if (t.taken) {
      // Both logs, whole: the old lines and the release's own up to the transfer.
      ziptest::Archive a = ziptest::Read(up.back().uploadData);
      ASSERT_EQ(a.error, "");
      ASSERT_EQ(a.entries.size(), 2u);
      EXPECT_EQ(a.entries[0].name, "ActvXTest_o.Log");
      EXPECT_EQ(a.entries[0].data, "older\r\n");
      EXPECT_EQ(a.entries[1].name, "RorAZevo.Log");
      EXPECT_EQ(a.entries[1].data.rfind("old\r\n", 0), 0u);
      EXPECT_NE(a.entries[1].data.find(Sjis("終了時コマンド=ExecBatPrint ログ転送実行=1")), std::string::npos);
    } else {
      // Nothing was made under the refused folder, nor beside it under a cut name.
      EXPECT_TRUE(std::filesystem::is_empty(base));
    }
  }
}

}  // namespace
