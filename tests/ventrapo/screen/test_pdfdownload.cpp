// "PDFDownload" through the control against the simulated service: the archive saved where the
// user chooses, and each failure on the result screen with its message.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "errormessage.h"
#include "logtext.h"
#include "comobj.h"
#include "memtrack.h"
#include "pdfdownload.h"
#include "scenario.h"
#include "screen_fixture.h"
#include "scripteduser.h"
#include "service.h"
#include "userhook.h"

namespace {

using screentest::ScreenTest;
using screentest::Sjis;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An archive's first bytes and enough more to be taken for the archive, not a JSON reply.
std::string ZipLike(size_t size) {
  std::string z = "PK\x03\x04";
  while (z.size() < size) z += static_cast<char>('a' + z.size() % 26);
  return z;
}

class PdfDownload : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    prev_ = plat::SetUserHook([this](const plat::Question& q) {
      asked_.push_back(q);
      if (answers_.empty()) return plat::DefaultAnswer(q);
      plat::Answer a = answers_.front();
      answers_.erase(answers_.begin());
      return a;
    });
  }
  void TearDown() override {
    ScreenTest::TearDown();
    plat::SetUserHook(prev_);
  }
  // Runs "PDFDownload" against a service answering with `scenario` until the run is over for
  // the page or waits on its result screen.
  void Run(const std::string& scenario, const std::u16string& dlid = u"12") {
    Start(Serve(scenario), dlid);
    ASSERT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1 || g_GamenMode == 8; }));
  }
  // The service answering with `scenario`; its port.
  int Serve(const std::string& scenario) {
    sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, ""));
    return sim_->port();
  }
  // "PDFDownload" for the service on `port` of loopback, as the page starts it.
  void Start(int port, const std::u16string& dlid = u"12") {
    std::u16string url = u"http://127.0.0.1:" + Utf16(std::to_string(port)) + u"/Ruvix/print/";
    Put(&Cpelboprn::put_ComServer, url);
    Put(&Cpelboprn::put_UserID, u"u1");
    Put(&Cpelboprn::put_DLID, dlid);
    Put(&Cpelboprn::put_WorkFolder, work_.empty() ? Utf16(dir.path() + "/") : work_);
    DispReq_Clear();  // nothing of an earlier case's run stays in the block
    Put(&Cpelboprn::put_Command, u"PDFDownload");
  }
  // Every byte the run took is given back: the tracked balance returns to 0, and the control
  // logs 0 at its release.
  void ExpectMemoryBalanceZero() {
    ASSERT_TRUE(WaitFor([] { return g_MemCount.load() == 0; })) << "balance " << g_MemCount.load();
    ctl->Release();
    ctl = nullptr;
    std::string log = vstest::ReadDebugLogUtf8(dir.path());
    EXPECT_GE(vstest::CountLines(log, "メモリ差し引き="), 1);
    EXPECT_EQ(vstest::CountLines(log, "メモリ差し引き="), vstest::CountLines(log, "メモリ差し引き=0"));
  }
  static std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
  void Answer(int result, const std::string& text = "") {
    plat::Answer a;
    a.result = result;
    a.text = text;
    answers_.push_back(a);
  }

  // What the folder holds, sorted.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code missing;
    for (const auto& e : std::filesystem::directory_iterator(folder, missing)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A case of a table on a fresh control and user.
  void Again() {
    TearDown();
    asked_.clear();
    answers_.clear();
    SetUp();
  }

  std::u16string work_;  // the WorkFolder the page puts; empty: the test's folder
  std::unique_ptr<servicesim::ServiceSim> sim_;
  std::vector<plat::Answer> answers_;
  std::vector<plat::Question> asked_;
  plat::UserHook prev_;
};

std::string JsonText(const std::string& data) {
  std::string out = "\"";
  for (unsigned char c : data) {
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string PdfScenario(const std::string& data) { return R"({"pdf": {"data": )" + JsonText(data) + "}}"; }

std::string BodyScenario(const std::string& body) {
  return R"({"replies":[{"match":{"prog":"UTL805330"},"status":200,"body":)" + JsonText(body) + "}]}";
}

// A JSON reply of exactly 256 bytes with the given status.
std::string Json256(const std::string& status) {
  std::string s = R"({"StatusCode":")" + status + R"(","Pad":")";
  s += std::string(256 - s.size() - 2, 'x');
  return s + "\"}";
}

TEST_F(PdfDownload, ArchiveIsSavedWhereTheUserChoosesAndNoResultScreenFollows) {
  std::string archive = ZipLike(4000);
  std::string target = dir.path() + "/out/archive";  // no extension: the dialog adds "zip"
  mkdir((dir.path() + "/out").c_str(), 0700);
  Answer(IDOK, target);
  Run(PdfScenario(archive));
  ASSERT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1; }));
  EXPECT_EQ(ReadFile(target + ".zip"), archive);
  EXPECT_EQ(g_GamenMode, 7);
  EXPECT_EQ(std::string(g_DispMessage), Sjis("(4,000バイト受信)"));  // the counter's last words

  ASSERT_EQ(asked_.size(), 1u);
  const plat::Question& q = asked_[0];
  EXPECT_EQ(q.kind, plat::AskKind::SaveFile);
  EXPECT_EQ(q.caption, "ファイルの保存");
  EXPECT_EQ(q.filter, "zip files(*.zip)|*.zip|All Files(*.*)|*.*");
  EXPECT_EQ(q.initial.substr(0, 3), "PDF");
  EXPECT_EQ(q.initial.size(), std::string("PDF20261214200000.zip").size());
}

TEST_F(PdfDownload, AnExistingFileIsReplacedOnlyAfterTheUserAgrees) {
  std::string target = dir.path() + "/keep.zip";
  std::ofstream(target) << "old";
  Answer(IDOK, target);
  Answer(IDNO);             // do not overwrite: the dialog comes again
  Answer(IDOK, target);
  Answer(IDYES);            // now replace it
  Run(PdfScenario(ZipLike(300)));
  ASSERT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1; }));
  EXPECT_EQ(ReadFile(target), ZipLike(300));
  ASSERT_EQ(asked_.size(), 4u);
  EXPECT_EQ(asked_[1].kind, plat::AskKind::MessageBox);
  EXPECT_NE(asked_[1].style & MB_YESNO, 0u);
}

// A Japanese name is the same name on disk: the work folder with the debug log in it, and the
// archive saved where the dialog says (ソ and 表 end in the byte 0x5C).
TEST_F(PdfDownload, TheArchiveAndTheLogKeepTheirJapaneseNames) {
  for (const std::string n : {"請求書", "ｾｲｷｭｳ", "ソ表", "～", "plain"}) {
    SCOPED_TRACE(n);
    Again();
    const std::string top = dir.path() + "/names", folder = top + "/" + n;
    std::filesystem::remove_all(top);
    ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
    work_ = plat::Utf8ToUtf16(folder + "/");
    std::string archive = ZipLike(1000);
    Answer(IDOK, folder + "/dl" + n + ".zip");
    Run(PdfScenario(archive));
    ASSERT_EQ(ctl->m_ExecDone, 1) << g_DispMessage;  // not the result screen of a failure
    EXPECT_EQ(ReadFile(folder + "/dl" + n + ".zip"), archive);
    EXPECT_EQ(Entries(top), std::vector<std::string>{n});
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"RorAZevo.Log", "dl" + n + ".zip"}));
    EXPECT_EQ(vstest::CountLines(vstest::ReadDebugLogUtf8(folder), "PDFDownload終了"), 1);
  }
  work_.clear();
}

// A path with a character the code page lacks (as a Linux input method types 〜, an emoji, ¥)
// is refused by the save dialog with a message naming it, and the user chooses again: the
// archive is written under the name chosen then, or nowhere when the user cancels.
TEST_F(PdfDownload, APathTheCodePageCannotHoldIsRefusedAndTheUserChoosesAgain) {
  for (const std::string odd : {"〜", "😀", "¥"}) {
    for (bool chooseAgain : {true, false}) {
      SCOPED_TRACE(odd + (chooseAgain ? " then another name" : " then cancel"));
      Again();
      const std::string out = dir.path() + "/out";
      std::filesystem::remove_all(out);
      ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
      std::string archive = ZipLike(1000);
      Answer(IDOK, out + "/dl" + odd + ".zip");
      Answer(IDOK);  // the message
      if (chooseAgain) {
        Answer(IDOK, out + "/dl～表.zip");
      } else {
        Answer(IDCANCEL);
      }
      Run(PdfScenario(archive));
      if (chooseAgain) {
        ASSERT_EQ(ctl->m_ExecDone, 1) << g_DispMessage;
        EXPECT_EQ(Entries(out), std::vector<std::string>{"dl～表.zip"});
        EXPECT_EQ(ReadFile(out + "/dl～表.zip"), archive);
      } else {
        ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; }));
        EXPECT_EQ(std::string(g_DispMessage), std::string(GetErrorMessage(100)));
        EXPECT_EQ(Entries(out), std::vector<std::string>{});
        ASSERT_TRUE(WaitFor([this] {
          plat::ClickButton(Item(201));
          return ctl->m_ExecDone == 1;
        }));
      }
      ASSERT_EQ(asked_.size(), 3u);
      EXPECT_EQ(asked_[1].kind, plat::AskKind::MessageBox);
      EXPECT_EQ(asked_[1].caption, "ファイルの保存");
      EXPECT_NE(asked_[1].text.find("「" + odd + "」"), std::string::npos) << asked_[1].text;
      EXPECT_EQ(asked_[2].kind, plat::AskKind::SaveFile);
    }
  }
}

// A path the disk cannot take is refused by the save dialog with a message saying why, and the
// user chooses again: the archive is written whole under the second path, and nothing under
// the first.
TEST_F(PdfDownload, APathTheDiskCannotTakeIsRefusedAndTheUserChoosesAgain) {
  std::string kanji90;
  for (int i = 0; i < 90; i++) kanji90 += "請";  // 270 bytes in UTF-8, 180 in Shift-JIS
  std::string kanji60;
  for (int i = 0; i < 60; i++) kanji60 += "表";
  const struct {
    const char* name;
    std::string path;  // under the test's folder
    const char* why;   // what the message says
  } cases[] = {
      {"a folder that is not there", "/out/ない/請求書.zip", "が見つかりません"},
      {"a name longer than the disk holds", "/out/" + kanji90 + ".zip", "ファイル名が長すぎます"},
      {"a path longer than MAX_PATH in Shift-JIS", "/deep/" + kanji60 + "/" + kanji60 + "/a.zip",
       "パスが長すぎます"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Again();
    const std::string out = dir.path() + "/out";
    std::filesystem::remove_all(out);
    std::filesystem::remove_all(dir.path() + "/deep");
    ASSERT_TRUE(std::filesystem::create_directories(out));
    std::filesystem::create_directories(dir.path() + "/deep/" + kanji60 + "/" + kanji60);
    const std::string bad = dir.path() + c.path;
    std::string archive = ZipLike(5000);
    Answer(IDOK, bad);
    Answer(IDOK);  // the message
    Answer(IDOK, out + "/請求書.zip");
    Run(PdfScenario(archive));
    ASSERT_EQ(ctl->m_ExecDone, 1) << g_DispMessage;
    EXPECT_EQ(Entries(out), std::vector<std::string>{"請求書.zip"});
    EXPECT_EQ(ReadFile(out + "/請求書.zip"), archive);
    std::error_code unreadable;  // a name too long cannot even be looked up
    EXPECT_FALSE(std::filesystem::exists(bad, unreadable));
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_EQ(asked_[1].kind, plat::AskKind::MessageBox);
    EXPECT_EQ(asked_[1].caption, "ファイルの保存");
    EXPECT_EQ(asked_[1].text.find(bad), 0u) << asked_[1].text;
    EXPECT_NE(asked_[1].text.find(c.why), std::string::npos) << asked_[1].text;
    EXPECT_EQ(asked_[2].kind, plat::AskKind::SaveFile);
  }
}

// The folder goes while the user is asked whether to replace the file in it: the archive cannot
// be written, and the result screen says so and names the path it was to be saved under.
TEST_F(PdfDownload, AFolderGoneBeforeTheWriteShowsWhereTheArchiveCouldNotBeSaved) {
  const std::string folder = dir.path() + "/請求書", target = folder + "/前回.zip";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  std::ofstream(target) << "old";
  vstest::ScriptedUser user;
  user.rule = [&](const plat::Question& q) {
    // The overwrite question: the folder goes meanwhile.
    if (q.kind == plat::AskKind::MessageBox) std::filesystem::remove_all(folder);
    plat::Answer a;
    a.result = q.kind == plat::AskKind::SaveFile ? IDOK : IDYES;
    a.text = target;
    return std::optional<plat::Answer>(a);
  };
  Run(PdfScenario(ZipLike(2000)));
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; })) << vstest::ReadDebugLogUtf8(dir.path());
  ASSERT_EQ(user.asked.size(), 2u);
  const std::string shown = g_DispMessage;
  EXPECT_EQ(shown.find(Sjis("ファイルを保存できませんでした。")), 0u) << shown;
  EXPECT_NE(shown.find(Sjis(target)), std::string::npos) << shown;
  EXPECT_NE(shown, std::string(GetErrorMessage(0)));  // not the general message
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(vstest::CountLines(vstest::ReadDebugLogUtf8(dir.path()), "ファイル作成エラー"), 1);
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
}

struct FailCase {
  const char* name;
  std::string scenario;
  std::u16string dlid;
  int answer;  // the save dialog: IDOK (no dialog comes), or IDCANCEL
  int code;
};

TEST_F(PdfDownload, EachFailureEndsOnTheResultScreenWithItsMessage) {
  ASSERT_EQ(Json256("0").size(), 256u);
  const FailCase cases[] = {
      {"service error status", R"({"replies":[{"match":{"prog":"UTL805330"},"status":500,"body":"busy"}]})", u"1",
       IDCANCEL, 30},
      {"status not 0", "{}", u"1", IDCANCEL, 110},
      {"short reply without status", BodyScenario("<html>no</html>"), u"1", IDCANCEL, 110},
      {"status not 0 in 256 bytes", BodyScenario(Json256("9")), u"1", IDCANCEL, 110},
      {"empty body", BodyScenario(""), u"1", IDCANCEL, -2},
      {"long reply that is no archive", PdfScenario(std::string(300, 'a')), u"1", IDOK, 110},
      {"257 bytes of JSON are no archive", BodyScenario(" " + Json256("0")), u"1", IDOK, 110},
      {"dialog cancelled", PdfScenario(ZipLike(300)), u"1", IDCANCEL, 100},
      {"DLID that is no number", PdfScenario(ZipLike(300)), u"1,'X':'y'", IDCANCEL, 173},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    asked_.clear();
    answers_.clear();
    SetUp();
    Answer(c.answer, dir.path() + "/missing/folder/a.zip");
    Run(c.scenario, c.dlid);
    ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; })) << vstest::ReadDebugLogUtf8(dir.path());
    EXPECT_EQ(std::string(g_DispMessage), std::string(GetErrorMessage(c.code)));
    EXPECT_EQ(ctl->m_ExecDone, 0);
    // The run resets the clicks once after the screen change: click until the run is over.
    ASSERT_TRUE(WaitFor([this] {
      plat::ClickButton(Item(201));
      return ctl->m_ExecDone == 1;
    }));
  }
}

TEST_F(PdfDownload, AShortReplyWithStatusZeroEndsTheRunWithNothingSaved) {
  Run(BodyScenario(Json256("0")));
  ASSERT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1; }));
  EXPECT_EQ(g_GamenMode, 7);
  EXPECT_TRUE(asked_.empty());
}

// One click on the stop button stops the download: clicked as soon as the command has laid
// screen 7 out, or while the request waits for its reply. The run ends without a result screen,
// and the request's sub-thread, which the runner ends by force, gives its memory back.
TEST_F(PdfDownload, OneStopClickEndsTheRunAndTheForcedEndLeaksNothing) {
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "clicked at once" : "clicked while the request waits");
    TearDown();
    asked_.clear();
    SetUp();
    Start(Serve(R"({"replies":[{"match":{"prog":"UTL805330"},"hold":true}]})"));
    if (!atOnce) {
      ASSERT_TRUE(WaitFor([this] { return sim_->HeldCount() == 1; }));
    }
    plat::ClickButton(Item(201));
    ASSERT_TRUE(WaitFor([this] { return ctl->m_ExecDone == 1; }))
        << vstest::ReadDebugLogUtf8(dir.path());
    EXPECT_EQ(g_GamenMode, 7);
    EXPECT_TRUE(asked_.empty());
    ExpectMemoryBalanceZero();
  }
}

// A download whose display thread takes no requests (none could be started) ends with 71 and
// the end flag once the data thread has ended, without a result screen that nobody could close.
TEST_F(PdfDownload, WithoutADisplayThreadTheRunEndsWithoutAResultScreen) {
  int port = Serve(R"({"replies":[{"match":{"prog":"UTL805330"},"status":500,"body":"busy"}]})");
  Put(&Cpelboprn::put_ComServer, u"http://127.0.0.1:" + Utf16(std::to_string(port)) + u"/Ruvix/print/");
  Put(&Cpelboprn::put_DLID, u"12");
  ctl->CopySettingsToSlot(0);
  ctl->CopySettingsToSlot(1);
  ASSERT_EQ(g_MainThreadRunning, 0);
  DispReq_Clear();
  std::atomic<int> result{-1};
  std::thread front([&result] { result = PDFDownloadMain(0); });
  bool ended = WaitFor([&result] { return result != -1 || g_DispReq_GamenMode == 8; });
  // A run that went on to its result screen ends there on its own stop request.
  if (result == -1) ThreadSlot_RequestStop(0, THREADSLOT_STOP_RUN);
  front.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(result, 71);
  EXPECT_EQ(g_WorkerDone, 1);
  EXPECT_EQ(g_DispReq_GamenMode, 0);  // no screen change was asked for
  EXPECT_EQ(sim_->Requests().size(), 1u);
}

TEST_F(PdfDownload, NoConnectionShowsItsMessageAndLeaksNothing) {
  int port = Serve("{}");
  sim_.reset();  // nothing listens there any more
  Start(port);
  ASSERT_TRUE(WaitFor([] { return g_GamenMode == 8; })) << vstest::ReadDebugLogUtf8(dir.path());
  EXPECT_EQ(std::string(g_DispMessage), std::string(GetErrorMessage(30)));
  ASSERT_TRUE(WaitFor([this] {
    plat::ClickButton(Item(201));
    return ctl->m_ExecDone == 1;
  }));
  ExpectMemoryBalanceZero();
}

}  // namespace
