// The printer inventory through the control: the survey, the re-registration question, the
// printers and trays collected from the embedded printer set or a private CUPS server, the
// registration's body as the service received it, and the outcomes on the panel.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "debuglog.h"
#include "dispthread.h"
#include "enginedouble.h"
#include "enumprinter.h"
#include "logexact.h"
#include "logtext.h"
#include "ole.h"
#include "pelboprn.h"
#include "platform.h"
#include "printjob.h"
#include "privatecups.h"
#include "reqform.h"
#include "runkit.h"
#include "scenario.h"
#include "service.h"
#include "testsupport.h"
#include "threadslot.h"
#include "windows.h"
#include "winspool.h"
#include "winwindow.h"

// The seam for a print server that stops answering during the inventory's tray lookups. This
// program defines the layer's DeviceCapabilitiesW, which the inventory reads trays with: its
// definition comes first in the process's symbol lookup, so the inventory calls it. Armed, it
// freezes the private server before the chosen call for the chosen printer (both counted in the
// order the inventory makes them), then passes the call on to the layer.
namespace {

struct TrayLookupStop {
  std::mutex lock;
  vstest::PrivateCups* server = nullptr;  // armed while set
  int printer = 0, call = 0;              // the printer's place among those looked up, its call
  std::vector<std::u16string> seen;       // the printers looked up so far
  int calls = 0;                          // calls for the last of them
  bool stopped = false;
  std::string error;

  void Arm(vstest::PrivateCups* s, int p, int c) {
    std::lock_guard<std::mutex> guard(lock);
    server = s;
    printer = p;
    call = c;
    seen.clear();
    calls = 0;
    stopped = false;
    error.clear();
  }
  void Before(LPCWSTR device) {
    std::lock_guard<std::mutex> guard(lock);
    if (!server || !device) return;
    if (seen.empty() || seen.back() != device) {
      seen.push_back(device);
      calls = 0;
    }
    if ((int)seen.size() - 1 == printer && calls++ == call) {
      error = server->Pause();
      stopped = true;
      server = nullptr;
    }
  }
  // Empty once the server was frozen as armed, else why not.
  std::string Outcome() {
    std::lock_guard<std::mutex> guard(lock);
    if (!stopped) return "the chosen lookup never came";
    return error;
  }
};
TrayLookupStop g_trayStop;

}  // namespace

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput, const void* pDevMode) {
  g_trayStop.Before(pDevice);
  using Proc = int (*)(LPCWSTR, LPCWSTR, WORD, LPWSTR, const void*);
  static const Proc next = reinterpret_cast<Proc>(dlsym(RTLD_NEXT, "DeviceCapabilitiesW"));
  return next(pDevice, pPort, fwCapability, pOutput, pDevMode);
}

namespace {

using json = nlohmann::ordered_json;

const int kButton1 = 201, kButton2 = 222, kButton3 = 223;
const int kProgressText = 206, kQuestionText = 221;

using vstest::Sjis;

std::string Checksum() { return g_ReqFormChecksum; }

std::string SurveyBody(const std::string& kbn = "2") {
  return "userid=u1&param={'ProgID':'UTL805110','RequestVersion':'0100','SocietyNCD':'S1','KaishaNCD':'K1',"
         "'SoshikiKbn':" + kbn + "}&checksum=" + Checksum();
}

std::string RegistBody(const std::string& cliName, const std::string& printerData) {
  return "userid=u1&param={\"ProgID\":\"UTL805120\",\"RequestVersion\":\"0100\",\"SocietyNCD\":\"S1\","
         "\"KaishaNCD\":\"K1\",\"SoshikiKbn\":2,\"CliName\":\"" + cliName + "\",\"PrinterData\":[" + printerData +
         "]}&checksum=" + Checksum();
}

void AddPrinter(const std::string& name, std::vector<plat::EmbeddedBin> bins, bool connection = false) {
  plat::EmbeddedPrinter p;
  p.name = name;
  p.connection = connection;
  p.bins = std::move(bins);
  std::string why;
  ASSERT_TRUE(plat::AddEmbeddedPrinter(p, &why)) << why;
}

class Inventory : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    host_ = CreateWindowExA(0, "Host", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
    void* p = nullptr;
    ASSERT_EQ(Cpelboprn::CreateInstance(nullptr, IID_Ipelboprn, &p), S_OK);
    ctl_ = static_cast<Cpelboprn*>(static_cast<Ipelboprn*>(p));
    ASSERT_EQ(ctl_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_, nullptr), S_OK);
  }
  void TearDown() override {
    if (ctl_) ctl_->Release();  // final release stops the threads
    DestroyWindow(host_);
    sim_.reset();
    SetDebugLogFolder("");
  }

  // The report engine, registered as its installer would.
  void RegisterEngine() {
    std::string why;
    ASSERT_TRUE(engine_.Register(&why)) << why;
  }

  void Serve(const std::string& scenario, const char* soshikiKbn = "2") {
    sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, ""));
    PutText(&Ipelboprn::put_ComServer, "http://127.0.0.1:" + std::to_string(sim_->port()) + "/");
    PutText(&Ipelboprn::put_UserID, "u1");
    PutText(&Ipelboprn::put_SocietyNCD, "S1");
    PutText(&Ipelboprn::put_KaishaNCD, "K1");
    PutText(&Ipelboprn::put_SoshikiKbn, soshikiKbn);
    ctl_->put_Error_RetryCount(1);
  }
  void PutText(HRESULT (STDMETHODCALLTYPE Ipelboprn::*put)(BSTR), const std::string& ascii) {
    std::u16string w(ascii.begin(), ascii.end());
    BSTR b = SysAllocString(w.c_str());
    EXPECT_EQ((ctl_->*put)(b), S_OK);
    SysFreeString(b);
  }

  void Start() {
    ctl_->put_ExecDone(0);
    g_GamenStep = 0;  // no outcome of an earlier run
    g_DispMessage[0] = 0;
    BSTR b = SysAllocString(u"EnumPrinter");
    EXPECT_EQ(ctl_->put_Command(b), S_OK);
    SysFreeString(b);
  }
  // The outcome the run put into the display request block once the display thread has taken
  // its redraw ("" when it did not come): the progress pair and the message, as the panel shows
  // them on screen mode 1 step 1.
  std::string Outcome() {
    if (!WaitFor([] { return g_GamenStep == 1 && g_DispReq_Redraw == 0 && g_DispMessage[0] != 0; })) return "";
    return "( " + std::to_string(g_ProgressNow) + " / " + std::to_string(g_ProgressMax) + " )\r\n" +
           g_DispMessage;
  }
  // Closes the panel with its first button and waits for the control's end of the run.
  bool CloseAndEnd() {
    if (!plat::ClickButton(Item(kButton1))) return false;
    return WaitFor([&] { return ctl_->m_ExecDone == 1; });
  }
  // One whole run: its outcome text, the panel closed.
  std::string Run() {
    Start();
    std::string out = Outcome();
    EXPECT_TRUE(CloseAndEnd());
    return out;
  }

  void ClickUntil(int id, const std::function<bool()>& done) {
    EXPECT_TRUE(WaitFor([&] {
      plat::ClickButton(Item(id));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return done();
    }));
  }

  std::vector<servicesim::ServiceRequest> Requests(const std::string& prog) {
    std::vector<servicesim::ServiceRequest> out;
    for (auto& r : sim_->Requests())
      if (r.prog == prog) out.push_back(r);
    return out;
  }

  HWND Item(int id) { return GetDlgItem(ctl_->m_hWnd, id); }
  std::string Text(int id) {
    char buf[1100] = "";
    GetWindowTextA(Item(id), buf, sizeof buf);
    return buf;
  }
  // Bounded in real time: generous, for sanitizer builds.
  static bool WaitFor(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path() + "/root"};
  vstest::ScopedEnv backend_{"VS_PLAT_PRINT", "embedded"};
  vstest::ScopedEnv hostName_{"VS_PLAT_HOST_NAME", "pc-01.example.com"};
  vstest::FastClock clock_{vstest::kThreadClockFactor};
  HWND host_ = nullptr;
  Cpelboprn* ctl_ = nullptr;
  vtprun::ReportEngine engine_;
  std::unique_ptr<servicesim::ServiceSim> sim_;
};

TEST_F(Inventory, EmbeddedPrintersAreRegisteredWithTheirTraysLocalFirst) {
  RegisterEngine();
  AddPrinter("Zeta Label", {}, true);
  AddPrinter("Office A4", {{256, "Upper Tray"}, {257, ""}, {15, "Multi-Purpose Tray (MPT)"}});
  AddPrinter("Plain", {});
  Serve("{}");
  Start();
  EXPECT_EQ(Outcome(), "( 3 / 3 )\r\n" + Sjis("収集が正常に終了しました"));
  EXPECT_TRUE(WaitFor([&] { return Text(kProgressText) == Outcome(); })) << Text(kProgressText);
  EXPECT_TRUE(CloseAndEnd());

  auto survey = Requests("UTL805110");
  ASSERT_EQ(survey.size(), 1u);
  EXPECT_EQ(survey[0].rawBody, SurveyBody());
  auto regist = Requests("UTL805120");
  ASSERT_EQ(regist.size(), 1u);
  EXPECT_EQ(regist[0].path, "/Ruvix/print/BatchMain.action");
  // An empty bin name goes as "---", a printer without bins once as "no tray information"; a
  // bin name filling its whole field is kept whole.
  EXPECT_EQ(regist[0].rawBody,
            RegistBody("pc-01",
                       "{\"PrnName\":\"Office A4\",\"TrayName\":\"Upper Tray\",\"TrayNo\":257,\"Sort\":1},"
                       "{\"PrnName\":\"Office A4\",\"TrayName\":\"---\",\"TrayNo\":258,\"Sort\":2},"
                       "{\"PrnName\":\"Office A4\",\"TrayName\":\"Multi-Purpose Tray (MPT)\",\"TrayNo\":16,\"Sort\":3},"
                       "{\"PrnName\":\"Plain\",\"TrayName\":\"トレイ情報無し\",\"TrayNo\":1,\"Sort\":1},"
                       "{\"PrnName\":\"Zeta Label\",\"TrayName\":\"トレイ情報無し\",\"TrayNo\":1,\"Sort\":1}"));
  EXPECT_EQ(g_WorkerDone, 1);
}

TEST_F(Inventory, ANameWithQuotesEscapesAndJapaneseArrivesIntact) {
  RegisterEngine();
  const std::string name = "経理部 \"A\" \\ & 50% +1";
  AddPrinter(name, {{1, "上段 \"x\" & y"}});
  Serve("{}");
  EXPECT_EQ(Run(), "( 1 / 1 )\r\n" + Sjis("収集が正常に終了しました"));
  auto regist = Requests("UTL805120");
  ASSERT_EQ(regist.size(), 1u);
  EXPECT_NE(regist[0].rawBody.find("\"PrnName\":\"経理部 \\\"A\\\" \\\\ %26 50%25 %2b1\""), std::string::npos)
      << regist[0].rawBody;
  ASSERT_TRUE(regist[0].printers.is_array()) << regist[0].printersError;
  ASSERT_EQ(regist[0].printers.size(), 1u);
  EXPECT_EQ(regist[0].printers[0]["PrnName"], name);
  EXPECT_EQ(regist[0].printers[0]["TrayName"], "上段 \"x\" & y");
  EXPECT_EQ(regist[0].printers[0]["TrayNo"], 2);
}

TEST_F(Inventory, TheComputerNameIsCutWholeAndFallsBackToTheNetBiosName) {
  RegisterEngine();
  AddPrinter("P", {});
  Serve("{}");
  std::string kanji;
  for (int i = 0; i < 100; i++) kanji += "経";
  struct Case {
    std::string host, cliName;
  } cases[] = {
      {"Pc-01.example.com", "Pc-01"},
      {"a" + kanji, "a" + kanji.substr(0, 84 * 3)},  // 253 bytes: the 85th character would pass 255
      {"", "LOCALHOST"},                            // no DNS host name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    vstest::ScopedEnv h("VS_PLAT_HOST_NAME", c.host);
    size_t before = Requests("UTL805120").size();
    EXPECT_EQ(Run(), "( 1 / 1 )\r\n" + Sjis("収集が正常に終了しました"));
    auto regist = Requests("UTL805120");
    ASSERT_EQ(regist.size(), before + 1);
    EXPECT_EQ(regist.back().Param("CliName"), c.cliName);
  }
}

TEST_F(Inventory, TheQuestionWhenRegisteredAlready) {
  RegisterEngine();
  AddPrinter("Office A4", {{1, "Upper"}});
  Serve(R"({"survey": {"PrinterCount": "2", "CliName": "PC-OLD"}})");
  struct Case {
    const char* answer;
    std::function<void()> act;
    bool registers;
  } cases[] = {
      // A click before the worker's click reset is forgotten: click until it counts.
      {"yes", [&] { ClickUntil(kButton2, [] { return g_GamenMode != 2; }); }, true},
      {"no", [&] { ClickUntil(kButton3, [&] { return ctl_->m_ExecDone == 1; }); }, false},
      {"stop", [&] { g_ThreadSlots[1].StopRequest = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    size_t before = Requests("UTL805120").size();
    Start();
    ASSERT_TRUE(WaitFor([&] {
      return g_GamenMode == 2 && Text(kQuestionText).find("PC-OLD") != std::string::npos;
    }));
    EXPECT_EQ(Text(kQuestionText),
              Sjis("すでにプリンター情報は登録されています。\r\n再登録しますか？\r\n\r\n情報収集PC名：PC-OLD"));
    c.act();
    if (c.registers) {
      EXPECT_EQ(Outcome(), "( 1 / 1 )\r\n" + Sjis("収集が正常に終了しました"));
      EXPECT_EQ(g_GamenMode, 1);
      EXPECT_TRUE(CloseAndEnd());
    } else {
      // The run ends at once, without the close button.
      EXPECT_TRUE(WaitFor([&] { return ctl_->m_ExecDone == 1; }));
      EXPECT_TRUE(WaitFor([] { return g_ThreadSlots[1].Status == 4; }));
    }
    EXPECT_EQ(Requests("UTL805120").size(), before + (c.registers ? 1 : 0));
  }
  EXPECT_EQ(Requests("UTL805110").size(), 3u);
}

TEST_F(Inventory, FailuresAreShownWithTheirCode) {
  RegisterEngine();
  AddPrinter("Office A4", {{1, "Upper"}});
  struct Case {
    const char* name;
    const char* replies;
    const char* outcome;
    int registrations;
  } cases[] = {
      // A failed survey counts as "not registered": the run goes on without a question.
      {"survey fails", R"([{"match": {"prog": "UTL805110"}, "status": 500, "body": "busy"}])",
       "収集が正常に終了しました", 1},
      {"refused", R"([{"match": {"prog": "UTL805120"}, "json": {"StatusCode": "5"}}])", "エラーが発生しました コード=5", 1},
      {"no status", R"([{"match": {"prog": "UTL805120"}, "body": "<html>busy</html>"}])",
       "エラーが発生しました コード=-1", 1},
      {"dropped", R"([{"match": {"prog": "UTL805120"}, "drop": true}])", "エラーが発生しました コード=-2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(std::string(R"({"replies": )") + c.replies + "}");
    EXPECT_EQ(Run(), "( 1 / 1 )\r\n" + Sjis(c.outcome));
    EXPECT_EQ(Requests("UTL805110").size(), 1u);
    EXPECT_EQ(Requests("UTL805120").size(), (size_t)c.registrations);
    ctl_->Release();  // a fresh control for the next service
    ctl_ = nullptr;
    void* p = nullptr;
    ASSERT_EQ(Cpelboprn::CreateInstance(nullptr, IID_Ipelboprn, &p), S_OK);
    ctl_ = static_cast<Cpelboprn*>(static_cast<Ipelboprn*>(p));
    ASSERT_EQ(ctl_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host_, nullptr), S_OK);
  }
}

TEST_F(Inventory, AnOrganisationKindThatIsNoNumberEndsTheRunBeforeAnyRequest) {
  RegisterEngine();
  AddPrinter("Office A4", {{1, "Upper"}});
  Serve("{}", "2,'ProgID':'X'");
  EXPECT_EQ(Run(), "( 0 / 0 )\r\n" + Sjis("エラーが発生しました コード=-16"));
  EXPECT_TRUE(sim_->Requests().empty());
}

TEST_F(Inventory, WithoutTheEngineTheCodeIsShownAndTheCloseButtonEndsTheRun) {
  AddPrinter("Office A4", {{1, "Upper"}});
  Serve("{}");
  EXPECT_EQ(Run(), "( 0 / 0 )\r\n" + Sjis("エラーが発生しました コード=99"));
  EXPECT_EQ(Requests("UTL805110").size(), 1u);
  EXPECT_TRUE(Requests("UTL805120").empty());
}

TEST_F(Inventory, NoPrinterKnownToBothSendsNothing) {
  RegisterEngine();
  Serve("{}");
  EXPECT_EQ(Run(), "( 0 / 0 )\r\n" + Sjis("収集が正常に終了しました"));
  EXPECT_TRUE(Requests("UTL805120").empty());
}

// Only printers the report engine also knows are offered, matched without regard to letter
// case and registered under the spooler's name.
TEST_F(Inventory, OnlyPrintersTheEngineKnowsAreRegistered) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    vstest::EngineState state;
    state.printers = {{"OFFICE a4"}, {"Engine Only"}};
    vstest::EngineDouble engine(&state);
    AddPrinter("Office A4", {{1, "Upper"}});
    AddPrinter("Spooler Only", {{1, "Upper"}});
    Serve("{}");
    EXPECT_EQ(Run(), "( 2 / 2 )\r\n" + Sjis("収集が正常に終了しました"));  // both of the spooler's looked at
    auto regist = Requests("UTL805120");
    ASSERT_EQ(regist.size(), 1u);
    ASSERT_TRUE(regist[0].printers.is_array()) << regist[0].printersError;
    EXPECT_EQ(regist[0].printers,
              json::array({{{"PrnName", "Office A4"}, {"TrayName", "Upper"}, {"TrayNo", 2}, {"Sort", 1}}}));
  }
  CoUninitialize();
}

// A name the job record cannot hold (64 bytes or more in Shift-JIS) is left out and logged: the
// service would send jobs for it that no printer could take.
TEST_F(Inventory, PrinterNamesTooLongForAJobAreNotRegistered) {
  RegisterEngine();
  std::string kanji22, kanji32;
  for (int i = 0; i < 22; i++) kanji22 += "経";  // 66 bytes of UTF-8, 44 of Shift-JIS
  for (int i = 0; i < 32; i++) kanji32 += "経";  // 64 bytes of Shift-JIS
  const std::string fits(63, 'M'), tooLong(64, 'L');
  for (const std::string& name : {fits, tooLong, kanji22, kanji32}) AddPrinter(name, {});
  Serve("{}");
  PutText(&Ipelboprn::put_WorkFolder, dir_.path() + "/");  // the debug log's folder
  EXPECT_EQ(Run(), "( 4 / 4 )\r\n" + Sjis("収集が正常に終了しました"));
  auto regist = Requests("UTL805120");
  ASSERT_EQ(regist.size(), 1u);
  ASSERT_TRUE(regist[0].printers.is_array()) << regist[0].printersError;
  std::vector<std::string> names;
  for (const auto& p : regist[0].printers) names.push_back(p["PrnName"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{fits, kanji22}));  // 'M' sorts before the kanji
  std::string log = vstest::ReadDebugLogUtf8(dir_.path() + "/");
  EXPECT_EQ(vstest::CountLines(log, tooLong + " プリンター名が長すぎるため除外 64Byte"), 1) << log;
  EXPECT_EQ(vstest::CountLines(log, kanji32 + " プリンター名が長すぎるため除外 64Byte"), 1);
}

TEST_F(Inventory, ACupsQueueIsRegisteredWithItsTrays) {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  vstest::PrivateCups cups;
  ASSERT_EQ(cups.Start({"Office_A4"}), "");
  vstest::ScopedEnv server("CUPS_SERVER", cups.socket());
  vstest::ScopedEnv backend("VS_PLAT_PRINT", "cups");
  RegisterEngine();
  Serve("{}");
  EXPECT_EQ(Run(), "( 1 / 1 )\r\n" + Sjis("収集が正常に終了しました"));
  auto regist = Requests("UTL805120");
  ASSERT_EQ(regist.size(), 1u);
  ASSERT_TRUE(regist[0].printers.is_array()) << regist[0].printersError;
  json expected = json::array();
  const char* trays[] = {"Upper Tray", "Lower Tray", "Manual Feed", "Multi-Purpose Tray (MPT)",
                         "A上段トレイ手差し用の長"};  // cut to its 24-byte field
  for (int k = 0; k < 5; k++)
    expected.push_back({{"PrnName", "Office_A4"}, {"TrayName", trays[k]}, {"TrayNo", 257 + k}, {"Sort", k + 1}});
  EXPECT_EQ(regist[0].printers, expected);
}

// What the code page cannot hold is never registered in its "?" form: a job naming that form
// would find no printer, and two printers whose names differ only there would register under
// one name. The printer or tray is left out, named in the debug log and on standard error; what
// the code page holds (kanji, half-width kana, the full-width tilde) goes out exact, and a tray
// keeps its place among its printer's bins.
TEST_F(Inventory, NamesShiftJisCannotHoldAreLeftOutAndNamed) {
  RegisterEngine();
  const std::string printerOut = " プリンター名にShift-JISで表せない文字があるため除外";
  const std::string trayOut = " トレイ名にShift-JISで表せない文字があるため除外";
  struct Case {
    std::string printer;
    vtprun::Trays trays;
    json registered;                   // its rows of the registration
    std::vector<std::string> leftOut;  // the lines naming what was left out
  } cases[] = {
      {"経理ｱ～", {{256, "上段ｶ～"}, {257, "Tray〜"}, {258, "Tray¥"}, {259, "Lower"}},
       json::array({{{"PrnName", "経理ｱ～"}, {"TrayName", "上段ｶ～"}, {"TrayNo", 257}, {"Sort", 1}},
                    {{"PrnName", "経理ｱ～"}, {"TrayName", "Lower"}, {"TrayNo", 260}, {"Sort", 4}}}),
       {"経理ｱ～ Tray〜" + trayOut, "経理ｱ～ Tray¥" + trayOut}},
      {"Pr😀", {{256, "Upper"}}, json::array(), {"Pr😀" + printerOut}},
      {"Pr🙂", {}, json::array(), {"Pr🙂" + printerOut}},
      {"Tray only", {{1, "Tray😀"}}, json::array(), {"Tray only Tray😀" + trayOut}},
  };
  json expected = json::array();
  for (const Case& c : cases) {
    AddPrinter(c.printer, c.trays);
    for (const json& row : c.registered) expected.push_back(row);
  }
  Serve("{}");
  PutText(&Ipelboprn::put_WorkFolder, dir_.path() + "/");
  ::testing::internal::CaptureStderr();
  // The engine lists only the printers whose names it can print by.
  EXPECT_EQ(Run(), "( 2 / 2 )\r\n" + Sjis("収集が正常に終了しました"));
  std::string err = ::testing::internal::GetCapturedStderr();
  auto regist = Requests("UTL805120");
  ASSERT_EQ(regist.size(), 1u);
  ASSERT_TRUE(regist[0].printers.is_array()) << regist[0].printersError;
  EXPECT_EQ(regist[0].printers, expected);
  std::string log = vtptest::ReadDebugLogExact(dir_.path());
  for (const Case& c : cases) {
    for (const std::string& line : c.leftOut) {
      EXPECT_EQ(vstest::CountLines(log, line), 1) << line << "\n" << log;
      EXPECT_EQ(vstest::CountLines(err, line), 1) << line << "\n" << err;
    }
  }
}

// The private print server with three queues and one without trays, chosen as the print
// facility's back end.
class InventoryOnCups : public Inventory {
 protected:
  void SetUp() override {
    std::string missing = vstest::PrivateCups::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    Inventory::SetUp();
    ASSERT_EQ(cups_.Start(kQueues, {kRawQueue}), "");
    RegisterEngine();
    Serve("{}");
    PutText(&Ipelboprn::put_WorkFolder, dir_.path() + "/");
  }
  void TearDown() override {
    g_trayStop.Arm(nullptr, 0, 0);  // a stop that never came must not outlive this server
    // What the control and the server did, for a failure that shows only as an outcome that
    // never came or a server that never answered again.
    if (HasFailure()) {
      std::cout << vstest::ReadDebugLogUtf8(dir_.path()) << "\n-- cupsd --\n"
                << vstest::ReadFile(cups_.folder() + "/log/cupsd.out") << vstest::ReadFile(cups_.folder() + "/log/error_log")
                << std::endl;
    }
    Inventory::TearDown();
  }

  // Every queue with its five trays, and the queue without trays with the placeholder, in the
  // server's order, as the registration carries them.
  static json AllQueues() {
    json rows = json::array();
    const char* trays[] = {"Upper Tray", "Lower Tray", "Manual Feed", "Multi-Purpose Tray (MPT)",
                           "A上段トレイ手差し用の長"};
    for (const std::string& queue : kQueues) {
      for (int k = 0; k < 5; k++)
        rows.push_back({{"PrnName", queue}, {"TrayName", trays[k]}, {"TrayNo", 257 + k}, {"Sort", k + 1}});
      if (queue == "Q2_Label")
        rows.push_back({{"PrnName", kRawQueue}, {"TrayName", "トレイ情報無し"}, {"TrayNo", 1}, {"Sort", 1}});
    }
    return rows;
  }
  // A run whose collection failed: the outcome, nothing registered, and the server named in the
  // debug log and on standard error (`err`) with the line `what`.
  // `registered`: the registrations sent before the run.
  void ExpectFailed(const std::string& outcome, const std::string& err, const std::string& what, size_t registered) {
    EXPECT_EQ(outcome.substr(outcome.find("\r\n") + 2), Sjis(what.substr(0, what.find('|'))));
    EXPECT_EQ(Requests("UTL805120").size(), registered);
    std::string line = what.substr(what.find('|') + 1) + " 理由=CUPS server " + cups_.socket() + " not answering (";
    EXPECT_EQ(vstest::CountLines(vstest::ReadDebugLogUtf8(dir_.path()), line), 1) << line;
    EXPECT_EQ(vstest::CountLines(err, line), 1) << line << "\n" << err;
  }
  // The next run, with the server answering, registers every queue with its trays.
  void ExpectAllRegistered() {
    size_t before = Requests("UTL805120").size();
    EXPECT_EQ(Run(), "( 4 / 4 )\r\n" + Sjis("収集が正常に終了しました"));
    auto regist = Requests("UTL805120");
    ASSERT_EQ(regist.size(), before + 1);
    ASSERT_TRUE(regist.back().printers.is_array()) << regist.back().printersError;
    EXPECT_EQ(regist.back().printers, AllQueues());
  }

  static inline const std::vector<std::string> kQueues = {"Q1_Office", "Q2_Label", "Q3_Back"};
  static inline const std::string kRawQueue = "Q2a_Raw";  // between the second and the third
  vstest::PrivateCups cups_;
  vstest::ScopedEnv server_{"CUPS_SERVER", cups_.socket()};
  vstest::ScopedEnv cupsChosen_{"VS_PLAT_PRINT", "cups"};
};

// A print server that stops answering while the inventory reads the queues' trays fails the
// inventory: a queue's trays cannot be told from a queue without trays, and the rest of the
// queues go unread. Nothing is sent (the service keeps what it had). Stopped before the first
// queue's first lookup, a middle queue's tray names and the last queue's last lookup; the queue
// that really has no trays keeps its placeholder once the server answers.
TEST_F(InventoryOnCups, AServerThatStopsAnsweringDuringTheTrayLookupsRegistersNothing) {
  struct Case {
    const char* when;
    int printer, call;  // DC_BINS count, DC_BINNAMES count, DC_BINS count, DC_BINNAMES, DC_BINS
    std::string queue;
    const char* progress;
  } cases[] = {
      {"first queue, first lookup", 0, 0, "Q1_Office", "( 0 / 0 )"},
      {"middle queue, tray names", 1, 3, "Q2_Label", "( 4 / 4 )"},
      {"last queue, last lookup", 3, 4, "Q3_Back", "( 4 / 4 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    g_trayStop.Arm(&cups_, c.printer, c.call);
    size_t registered = Requests("UTL805120").size();
    vstest::WriteFile(dir_.file("RorAZevo.Log"), "");  // this run's lines only
    ::testing::internal::CaptureStderr();
    std::string outcome = Run();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(g_trayStop.Outcome(), "");
    EXPECT_EQ(outcome.substr(0, outcome.find("\r\n")), c.progress);
    ExpectFailed(outcome, err,
                 "エラーが発生しました コード=184|" + c.queue + " トレイ情報を取得できません（印刷サーバーが応答しません）",
                 registered);
    ASSERT_EQ(cups_.Resume(), "");
    ExpectAllRegistered();
  }
}

// A printer list that cannot be read because the print server is gone or does not answer is no
// PC without printers: the inventory fails with its own code and sends nothing.
TEST_F(InventoryOnCups, APrinterListThatCannotBeReadFailsTheInventory) {
  struct Case {
    const char* how;
    std::function<std::string()> stop, back;
  } cases[] = {
      {"hung", [&] { return cups_.Pause(); }, [&] { return cups_.Resume(); }},
      {"gone", [&] { cups_.Stop(); return std::string(); }, [&] { return cups_.Start(kQueues, {kRawQueue}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    size_t registered = Requests("UTL805120").size();
    vstest::WriteFile(dir_.file("RorAZevo.Log"), "");  // this run's lines only
    ASSERT_EQ(c.stop(), "");
    ::testing::internal::CaptureStderr();
    std::string outcome = Run();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.substr(0, outcome.find("\r\n")), "( 0 / 0 )");
    ExpectFailed(outcome, err, "エラーが発生しました コード=183|プリンター一覧を取得できません（印刷サーバーが応答しません）",
                 registered);
    ASSERT_EQ(c.back(), "");
    ExpectAllRegistered();
  }
}

// A driver whose answers disagree: bins counted, names and numbers read.
struct FakeDriver {
  int nameRoom, numberRoom, gotNames, gotNumbers;
};
FakeDriver g_driver;

int FakeCaps(LPCWSTR, LPCWSTR, WORD cap, LPWSTR out, const void*) {
  const std::u16string names[] = {u"One", u"Two", u"Three"};
  if (cap == DC_BINNAMES) {
    if (!out) return g_driver.nameRoom;
    for (int k = 0; k < g_driver.gotNames; k++) names[k].copy(out + k * CCHBINNAME, CCHBINNAME);
    return g_driver.gotNames;
  }
  if (!out) return g_driver.numberRoom;
  for (int k = 0; k < g_driver.gotNumbers; k++) reinterpret_cast<WORD*>(out)[k] = (WORD)(100 + k);
  return g_driver.gotNumbers;
}

TEST(InventoryBins, OnlyWhatEveryCallReturnedIsUsed) {
  struct Case {
    FakeDriver driver;
    int result;
    std::vector<std::string> trays;
  } cases[] = {
      {{3, 3, 3, 3}, 0, {"One/100/1", "Two/101/2", "Three/102/3"}},
      {{2, 3, 2, 3}, 0, {"One/100/1", "Two/101/2"}},  // fewer names than bins
      {{3, 3, 3, 1}, 0, {"One/100/1"}},               // fewer numbers written than counted
      {{3, -1, 3, 3}, 1, {}},                         // the numbers' call fails
      {{3, 3, 0, 3}, 1, {}},                          // no name read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trays.size());
    g_driver = c.driver;
    SetLastError(ERROR_INVALID_PRINTER_NAME);  // a failed call's reason: not the print server
    DataList list = nullptr;
    DataList_Init(&list);
    EXPECT_EQ(EnumPrinterBins("P", u"P", 3, &list, FakeCaps), c.result);
    std::vector<std::string> got;
    for (DataListNode* r = list; r; r = r->next)
      got.push_back(std::string(r->str2) + "/" + std::to_string(r->int1) + "/" + std::to_string(r->int2));
    EXPECT_EQ(got, c.trays);
    DataList_Free(&list);
  }
}

}  // namespace
