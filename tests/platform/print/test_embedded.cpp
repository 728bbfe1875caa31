// The embedded printer set: listing, bins and jobs written with their settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "httpserver.h"
#include "printjob.h"
#include "printsupport.h"
#include "scenario.h"
#include "testsupport.h"
#include "waituntil.h"
#include "windows.h"

using printtest::Sjis;

namespace {

// A printer name mixing double-byte text with characters that need quoting in text formats. The
// fixture adds it first. The A calls are expected to see it as Sjis(kAccounts), while EmbeddedJobs
// and the job record give it back as UTF-8, unchanged.
const std::string kAccounts = "経理部 \"A\" \\&%+";  // quotes, a backslash, & % +
// Twenty-four single-byte letters, which BinNumbersAndNames expects to fill their DC_BINNAMES
// field exactly, with no terminating zero.
const std::string k24 = "ABCDEFGHIJKLMNOPQRSTUVWX";
// Too long for a bin-name field: its A field is cut after 23 bytes, before the first double-byte
// character that would not fit whole, while the job record keeps the whole name.
const std::string kLongJapanese = "A上段トレイ手差し用の長いトレイ名";  // 1 + 2*16 bytes in 932

// Members are built in declaration order, so dir_ exists before the ScopedEnv members take its
// path, and all three variables are set before SetUp adds printers. Each test therefore starts
// with its own folder holding two local printers and one remote connection.
class EmbeddedPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bin 259 is left out on purpose, so RefusedJobsLeaveNothing can ask for a number inside the
    // range that is not there; bin 260 has an empty name, so its field is all zeros.
    Add({kAccounts, false, "", {{256, "Upper"}, {257, k24}, {258, kLongJapanese}, {260, ""}}});
    Add({"Plain", false, "", {}});
    // The true flag makes this a connection on server srv01, which the listing reports with
    // PRINTER_ATTRIBUTE_NETWORK and, at level 4, with its server name.
    Add({"Remote1", true, "srv01", {{7, "Auto"}}});
  }
  // On failure the error text the platform filled in is printed. Being an assertion inside a
  // helper, it returns only from Add, so callers in a test body go on.
  static void Add(const plat::EmbeddedPrinter& p) {
    std::string error;
    ASSERT_TRUE(plat::AddEmbeddedPrinter(p, &error)) << error;
  }

  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path()};
  vstest::ScopedEnv printers_{"VS_PLAT_PRINTERS", dir_.file("printers")};
  // Chooses the printer set kept in files under the printer folder; the PrintBackendChoice tests
  // show that without this variable a CUPS_SERVER setting selects CUPS instead.
  vstest::ScopedEnv backend_{"VS_PLAT_PRINT", "embedded"};
};

// A set makes the comparisons ignore listing order; a printer listed twice would collapse into one
// name here and go unseen.
std::set<std::string> NamesOf(const std::vector<printtest::Listed>& list) {
  std::set<std::string> names;
  for (const auto& l : list) names.insert(l.name);
  return names;
}

TEST_F(EmbeddedPrinters, EnumeratesByKindAndLevel) {
  const std::string accounts = Sjis(kAccounts);
  // The local flag gives only the two local printers and the connections flag only Remote1; both
  // flags give all three, at level 4 and level 5 alike.
  struct Case {
    DWORD flags;
    DWORD level;
    std::set<std::string> names;
  } cases[] = {
      {PRINTER_ENUM_LOCAL, 5, {accounts, "Plain"}},
      {PRINTER_ENUM_CONNECTIONS, 5, {"Remote1"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, 5, {accounts, "Plain", "Remote1"}},
      {PRINTER_ENUM_LOCAL, 4, {accounts, "Plain"}},
      {PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, 4, {accounts, "Plain", "Remote1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " level " + std::to_string(c.level));
    auto list = printtest::Enumerate(c.flags, c.level);
    EXPECT_EQ(NamesOf(list), c.names);
    for (const auto& l : list) {
      bool remote = l.name == "Remote1";
      EXPECT_EQ(l.attributes, remote ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL);
      // Level 4 carries the server name, empty for a local printer; level 5 carries a port, which
      // must be filled in for every printer listed.
      if (c.level == 4) {
        EXPECT_EQ(l.server, remote ? "srv01" : "");
      } else {
        EXPECT_FALSE(l.port.empty());
      }
    }
  }
}

TEST_F(EmbeddedPrinters, EnumerationRefusesWhatItCannotAnswer) {
  DWORD needed = 1, returned = 1;
  // Level 2 is refused with ERROR_INVALID_LEVEL, and needed, set to 1 beforehand, must be cleared
  // to 0.
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_EQ(needed, 0u);
  // Without a place to write the needed size the call fails; the error code is not checked here.
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, nullptr, &returned));

  // No printers at all: success with nothing to hold.
  vstest::TempDir empty;
  // Pointing the printer folder at an empty directory hides the fixture's three printers for the
  // rest of this test.
  vstest::ScopedEnv folder("VS_PLAT_PRINTERS", empty.path());
  needed = returned = 1;
  // With nothing to list, a call with no buffer succeeds instead of asking for more room, and both
  // counts are written as zero; they were set to 1 first so that a zero proves it.
  EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 5, nullptr, 0,
                            &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
}

TEST_F(EmbeddedPrinters, BinNumbersAndNames) {
  auto bins = printtest::Bins(Sjis(kAccounts));
  // Numbers come back in the order the printer was given them, with 259 absent.
  ASSERT_EQ(bins.numbers, (std::vector<WORD>{256, 257, 258, 260}));
  // Each field is CCHBINNAME bytes, padded with zeros: "Upper" takes 5 and the rest are NUL.
  EXPECT_EQ(bins.fields[0], std::string("Upper") + std::string(CCHBINNAME - 5, '\0'));
  // A name of exactly 24 bytes fills its field and is not terminated.
  EXPECT_EQ(bins.fields[1], k24);
  // "A" and eleven double-byte characters are 23 bytes; the twelfth does not fit whole.
  std::string japanese = Sjis(kLongJapanese);
  // Twenty-three bytes of the name, then a zero where the second byte of the twelfth double-byte
  // character would not fit.
  EXPECT_EQ(bins.fields[2], japanese.substr(0, 23) + '\0');
  EXPECT_EQ(bins.fields[3], std::string(CCHBINNAME, '\0'));

  // A printer with no bins reports 0, which is not the -1 of a failed call.
  EXPECT_EQ(DeviceCapabilitiesA("Plain", "", DC_BINS, nullptr, nullptr), 0);
  // Printer names compare without regard to the case of their single-byte letters.
  EXPECT_EQ(DeviceCapabilitiesA("REMOTE1", "", DC_BINS, nullptr, nullptr), 1);
  EXPECT_EQ(DeviceCapabilitiesA("Nobody", "", DC_BINS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // A null printer name fails like an unknown one; the error code is not checked here.
  EXPECT_EQ(DeviceCapabilitiesA(nullptr, "", DC_BINS, nullptr, nullptr), -1);
  // An unknown capability code also gives -1.
  EXPECT_EQ(DeviceCapabilitiesA("Plain", "", 999, nullptr, nullptr), -1);
}

// The W calls give names as they are. The A calls give "?" for what the ANSI code page cannot
// hold, as Windows does, and that form is not the printer's name: it finds no printer, or the
// printer really named so. Names the code page holds are found in either form.
TEST_F(EmbeddedPrinters, NamesTheCodePageCannotHoldAreFoundOnlyByThemselves) {
  // The emoji is outside the ANSI code page, so the A calls can only show this printer's name with
  // a question mark.
  Add({"Pr😀", false, "", {{256, "Tray〜"}}});
  // A real printer whose name holds a literal question mark, the same form the A calls give "Pr😀";
  // its two bins tell which printer a lookup found.
  Add({"Q?", false, "", {{1, "Real"}, {2, "Two"}}});
  Add({"経理ｱ～", false, "", {}});
  DWORD needed = 0, returned = 0;
  // The first call has no buffer, so it fails and reports the size in needed; the second passes
  // exactly that size.
  ASSERT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), needed, &needed, &returned));
  std::set<std::u16string> wide;
  // The buffer starts with returned PRINTER_INFO_5W entries; each name is copied into a u16string
  // before buf goes away.
  for (DWORD i = 0; i < returned; ++i) wide.insert(reinterpret_cast<PRINTER_INFO_5W*>(buf.data())[i].pPrinterName);
  EXPECT_EQ(wide, (std::set<std::u16string>{u"Pr😀", u"Q?", u"経理ｱ～", u"経理部 \"A\" \\&%+", u"Plain"}));
  EXPECT_EQ(NamesOf(printtest::Enumerate(PRINTER_ENUM_LOCAL, 5)),
            (std::set<std::string>{"Pr?", "Q?", Sjis("経理ｱ～"), Sjis(kAccounts), "Plain"}));

  // "Pr?" and "pr?" are what the A listing shows for "Pr😀", yet they find nothing; "Q?" in any
  // case finds the real Q? with its 2 bins, and the Sjis form of a name the code page holds finds
  // its printer with 0 bins.
  struct Case {
    std::string ansi;       // a name as an ANSI caller gives it
    int bins;               // -1: no such printer
  } cases[] = {{"Pr?", -1}, {"pr?", -1}, {"Q?", 2}, {"q?", 2}, {Sjis("経理ｱ～"), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ansi);
    EXPECT_EQ(DeviceCapabilitiesA(c.ansi.c_str(), "", DC_BINS, nullptr, nullptr), c.bins);
    if (c.bins < 0) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    }
  }
  std::string pdf = servicesim::MakePdf({});
  // Printing to the question-mark form is refused as an unknown printer, and no job lands under
  // the real printer's name.
  EXPECT_EQ(plat::PrintDocument("Pr?", pdf.data(), pdf.size(), plat::PrintSettings(), "t"), plat::PRINT_E_NOPRINTER);
  EXPECT_EQ(plat::EmbeddedJobs("Pr😀").size(), 0u);

  // By its own name: DC_BINNAMES in UTF-16, letters in any case.
  EXPECT_EQ(DeviceCapabilitiesW(u"pR😀", u"", DC_BINS, nullptr, nullptr), 1);
  // One field plus a zero, since a name that fills all CCHBINNAME characters carries no terminator
  // of its own.
  WCHAR field[CCHBINNAME + 1] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"Pr😀", u"", DC_BINNAMES, field, nullptr), 1);
  EXPECT_EQ(std::u16string(field), u"Tray〜");
  char ansiFields[2 * CCHBINNAME + 1] = {};  // a field for each of its two trays
  // The A fields sit CCHBINNAME bytes apart and are zero-padded, so each one reads as a C string.
  EXPECT_EQ(DeviceCapabilitiesA("Q?", "", DC_BINNAMES, ansiFields, nullptr), 2);
  EXPECT_STREQ(ansiFields, "Real");
  EXPECT_STREQ(ansiFields + CCHBINNAME, "Two");
}

TEST_F(EmbeddedPrinters, JobIsWrittenWithItsSettings) {
  std::string pdf = servicesim::MakePdf({.pages = 2});
  plat::PrintSettings s;
  // Bin 258 is the long Japanese bin; the record must keep both its number and its whole, uncut
  // name.
  s.bin = 258;
  s.duplex = DMDUP_VERTICAL;
  s.orientation = DMORIENT_LANDSCAPE;
  s.pages = 2;
  // The title is passed in the ANSI code page and the record is expected to hold it as UTF-8.
  std::string title = Sjis("請求書 10月分");
  ASSERT_EQ(plat::PrintDocument(Sjis(kAccounts).c_str(), pdf.data(), pdf.size(), s, title.c_str()),
            plat::PRINT_OK);
  // Resetting to default settings and passing a null title gives the second job, whose record
  // shows the defaults.
  s = plat::PrintSettings();
  ASSERT_EQ(plat::PrintDocument(Sjis(kAccounts).c_str(), pdf.data(), pdf.size(), s, nullptr),
            plat::PRINT_OK);

  // EmbeddedJobs takes the UTF-8 name, while PrintDocument took the Sjis form.
  auto jobs = plat::EmbeddedJobs(kAccounts);
  ASSERT_EQ(jobs.size(), 2u);
  // Jobs are numbered from 1 in the order they were printed.
  EXPECT_EQ(jobs[0].number, 1);
  EXPECT_EQ(jobs[1].number, 2);
  // The document is stored byte for byte.
  EXPECT_EQ(vstest::ReadFile(jobs[0].pdf_path), pdf);
  const auto& r = jobs[0].record;
  EXPECT_EQ(r.at("printer"), kAccounts);
  EXPECT_EQ(r.at("title"), "請求書 10月分");
  EXPECT_EQ(r.at("bin"), "258");
  EXPECT_EQ(r.at("binname"), kLongJapanese);
  // Settings are stored as numbers: DMDUP_VERTICAL and DMORIENT_LANDSCAPE are both 2.
  EXPECT_EQ(r.at("duplex"), "2");
  EXPECT_EQ(r.at("orientation"), "2");
  EXPECT_EQ(r.at("pages"), "2");
  EXPECT_FALSE(r.at("time").empty());
  const auto& d = jobs[1].record;
  // Defaults: bin 0 for no bin chosen, duplex 1 (simplex), orientation 1 (portrait), and an empty
  // title for a null one.
  EXPECT_EQ(d.at("bin"), "0");
  EXPECT_EQ(d.at("duplex"), "1");
  EXPECT_EQ(d.at("orientation"), "1");
  EXPECT_EQ(d.at("title"), "");
}

TEST_F(EmbeddedPrinters, JobsPrintedAtOnceGetTheirOwnNumbers) {
  std::string pdf = servicesim::MakePdf({});
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        plat::PrintSettings s;
        // Thread t gives pages t*10 to t*10+4, so the 20 jobs carry 20 distinct values, 0 to 34; a
        // record written over by another's would leave fewer.
        s.pages = t * 10 + i;
        if (plat::PrintDocument("Plain", pdf.data(), pdf.size(), s, "t") != plat::PRINT_OK) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  auto jobs = plat::EmbeddedJobs("Plain");
  ASSERT_EQ(jobs.size(), 20u);
  std::set<std::string> pages;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Numbers must run 1 to 20 with no gaps or repeats, whichever thread printed each job.
    EXPECT_EQ(jobs[i].number, static_cast<int>(i + 1));
    pages.insert(jobs[i].record.at("pages"));
  }
  EXPECT_EQ(pages.size(), 20u) << "a job's record was overwritten by another's";
}

TEST_F(EmbeddedPrinters, RefusedJobsLeaveNothing) {
  std::string pdf = servicesim::MakePdf({});
  // Settings that differ only in bin, duplex and orientation, to show which check refused each
  // case.
  auto with = [](short bin, short duplex, short orientation) {
    plat::PrintSettings s;
    s.bin = bin;
    s.duplex = duplex;
    s.orientation = orientation;
    return s;
  };
  // A bin counts only on its own printer: 256 belongs to kAccounts and not to Plain. Duplex must
  // stay within 1 to 3 and orientation within 1 to 2, and the data must be a PDF, even when empty.
  struct Case {
    const char* what;
    std::string printer;
    std::string data;
    plat::PrintSettings settings;
    int result;
  } cases[] = {
      {"unknown printer", "Nobody", pdf, with(0, 1, 1), plat::PRINT_E_NOPRINTER},
      {"bin of another printer", "Plain", pdf, with(256, 1, 1), plat::PRINT_E_BADBIN},
      {"bin not there", Sjis(kAccounts), pdf, with(259, 1, 1), plat::PRINT_E_BADBIN},
      {"negative bin", Sjis(kAccounts), pdf, with(-1, 1, 1), plat::PRINT_E_BADBIN},
      {"empty document", "Plain", "", with(0, 1, 1), plat::PRINT_E_ARG},
      {"not a PDF", "Plain", "hello", with(0, 1, 1), plat::PRINT_E_ARG},
      {"duplex 0", "Plain", pdf, with(0, 0, 1), plat::PRINT_E_ARG},
      {"duplex 4", "Plain", pdf, with(0, 4, 1), plat::PRINT_E_ARG},
      {"orientation 3", "Plain", pdf, with(0, 1, 3), plat::PRINT_E_ARG},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::PrintDocument(c.printer.c_str(), c.data.data(), c.data.size(), c.settings, "t"),
              c.result)
        << c.what;
  }
  // A null printer name is refused as an unknown printer, not as a bad argument.
  EXPECT_EQ(plat::PrintDocument(nullptr, pdf.data(), pdf.size(), with(0, 1, 1), "t"),
            plat::PRINT_E_NOPRINTER);
  // No refused case may leave a job behind on either printer.
  EXPECT_TRUE(plat::EmbeddedJobs(kAccounts).empty());
  EXPECT_TRUE(plat::EmbeddedJobs("Plain").empty());
}

TEST_F(EmbeddedPrinters, JobFolderReplacedByALinkIsNotFollowed) {
  vstest::TempDir elsewhere;
  // A printer's jobs go to a folder named after the printer with ".jobs" under the printer folder;
  // a link put there before the first job must be refused.
  std::string folder = plat::EmbeddedPrinterFolder();
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (folder + "/Plain.jobs").c_str()), 0);
  std::string pdf = servicesim::MakePdf({});
  // The spool error is returned and the link's target stays empty.
  EXPECT_EQ(plat::PrintDocument("Plain", pdf.data(), pdf.size(), plat::PrintSettings(), "t"),
            plat::PRINT_E_SPOOL);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST_F(EmbeddedPrinters, NamesNeverBecomePaths) {
  vstest::TempDir outside;
  // A name shaped like a relative path into the temporary folder outside; used as a path, it would
  // write there.
  const std::string name = "../" + std::filesystem::path(outside.path()).filename().string() + "/x";
  Add({name, false, "", {{1, "One"}}});
  Add({"/etc/passwd", false, "", {}});
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  // Neither add made a folder, so nothing under the printer folder but regular files.
  for (const auto& entry : std::filesystem::directory_iterator(plat::EmbeddedPrinterFolder()))
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();

  std::string pdf = servicesim::MakePdf({});
  // Printing under that name works, and the job still lands nowhere outside.
  EXPECT_EQ(plat::PrintDocument(name.c_str(), pdf.data(), pdf.size(), plat::PrintSettings(), "t"),
            plat::PRINT_OK);
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  ASSERT_EQ(plat::EmbeddedJobs(name).size(), 1u);

  std::string error;
  EXPECT_FALSE(plat::AddEmbeddedPrinter({name, false, "", {}}, &error)) << "the name is taken";
  // Two bins with the same number are refused, and the error says so.
  EXPECT_FALSE(plat::AddEmbeddedPrinter({"Twice", false, "", {{3, "a"}, {3, "b"}}}, &error));
  EXPECT_NE(error.find("given twice"), std::string::npos) << error;
}

TEST_F(EmbeddedPrinters, BadDescriptionIsLeftOutWithAReason) {
  // Written straight into the folder, with a bin whose number is not a number.
  vstest::WriteFile(plat::EmbeddedPrinterFolder() + "/broken.printer",
                    "name=Broken\nbin=abc Tray\n");
  ::testing::internal::CaptureStderr();
  // The listing still succeeds with the good printers, leaves Broken out, and names the file and
  // the "bin:" field on standard error.
  auto list = printtest::Enumerate(PRINTER_ENUM_LOCAL, 5);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(NamesOf(list), (std::set<std::string>{Sjis(kAccounts), "Plain"}));
  EXPECT_NE(err.find("broken.printer"), std::string::npos) << err;
  EXPECT_NE(err.find("bin:"), std::string::npos) << err;
}

// A back end the environment names is used even when its server is down: the calls fail, the
// reason is on standard error once, and nothing is printed on the embedded set instead.
TEST(PrintBackendChoice, ChosenCupsThatIsDownFailsWithItsReason) {
  vstest::TempDir dir;
  vstest::ScopedEnv root("VS_PLAT_ROOT", dir.path());
  vstest::ScopedEnv printers("VS_PLAT_PRINTERS", dir.file("printers"));
  {
    // The embedded set is chosen only inside this block, long enough to add Office.
    vstest::ScopedEnv embedded("VS_PLAT_PRINT", "embedded");
    std::string error;
    ASSERT_TRUE(plat::AddEmbeddedPrinter({"Office", false, "", {}}, &error)) << error;
  }
  const std::string socket = dir.file("no-such-socket");
  const std::string pdf = servicesim::MakePdf({});
  vstest::ScopedEnv server("CUPS_SERVER", socket);
  // CUPS_SERVER alone is a choice as much as VS_PLAT_PRINT=cups.
  for (const char* choice : {"", "cups"}) {
    SCOPED_TRACE(std::string("VS_PLAT_PRINT=") + choice);
    // An empty VS_PLAT_PRINT with CUPS_SERVER set must select CUPS, as "cups" does.
    vstest::ScopedEnv chosen("VS_PLAT_PRINT", choice);
    EXPECT_EQ(plat::CurrentPrintBackend(), plat::PrintBackend::Cups);
    ::testing::internal::CaptureStderr();
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    // A server that is down is not a printer that is gone.
    EXPECT_EQ(DeviceCapabilitiesA("Office", "", DC_BINS, nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"", DC_BINS, nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    // Both attempts fail to spool, and Office in the embedded set gets no job.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(plat::PrintDocument("Office", pdf.data(), pdf.size(), plat::PrintSettings(), "t"),
                plat::PRINT_E_SPOOL);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(plat::EmbeddedJobs("Office").size(), 0u);
    if (!*choice) {
      // Down from the first call on: one line that names the server, not one per call.
      EXPECT_NE(err.find("CUPS server " + socket + " not answering (no socket at that path)"),
                std::string::npos)
          << err;
      // find equal to rfind means the phrase appears exactly once over all the calls of this pass.
      EXPECT_EQ(err.find("not answering"), err.rfind("not answering")) << err;
    }
  }
}

// A chosen server that takes the connection and never answers holds no call past its bound (on
// the layer's clock): the calls fail as for a server that is down, and the server is named once.
TEST(PrintBackendChoice, ChosenCupsThatNeverAnswersFailsWithinItsBound) {
  vstest::FastClock fast(1000);  // each 30 s bound is 30 ms of real time
  vstest::TempDir dir;
  vstest::ScopedEnv root("VS_PLAT_ROOT", dir.path());
  std::atomic<bool> done{false};
  vstest::HttpTestServer silent;  // reads each request and says nothing until the test ends
  // The handler blocks until done, so the server holds each connection open and never replies
  // while the calls run.
  silent.SetHandler([&done](const vstest::HttpRequestRecord&) {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return vstest::HttpReply{};
  });
  // A host and port here, where the other test gave a socket path.
  const std::string server = "127.0.0.1:" + std::to_string(silent.port());
  vstest::ScopedEnv cups("CUPS_SERVER", server);
  vstest::ScopedEnv chosen("VS_PLAT_PRINT", "");
  const std::string pdf = servicesim::MakePdf({});
  ::testing::internal::CaptureStderr();
  DWORD needed = 0, returned = 0;
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
  EXPECT_EQ(plat::PrintDocument("Office", pdf.data(), pdf.size(), plat::PrintSettings(), "t"),
            plat::PRINT_E_SPOOL);
  std::string err = ::testing::internal::GetCapturedStderr();
  // Set only after the calls have returned and standard error is captured, so the handler threads
  // can finish and the server can shut down.
  done = true;
  EXPECT_NE(err.find("CUPS server " + server + " not answering (no answer within 30 s)"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("not answering"), err.rfind("not answering")) << err;
  // The server got the request, however late its thread read it (the call gave up long before).
  EXPECT_TRUE(vstest::WaitUntil([&] { return silent.RequestCount() >= 1; }));
}

}  // namespace
