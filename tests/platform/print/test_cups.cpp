// The CUPS back end against a private cupsd: queues, trays and what reaches the printer.
#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "printjob.h"
#include "printsupport.h"
#include "privatecups.h"
#include "scenario.h"
#include "testsupport.h"
#include "waituntil.h"
#include "windows.h"

using printtest::Sjis;

namespace {

const std::string kAccounts = "経理部_A";

class CupsPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = vstest::PrivateCups::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::string error = cups_.Start({kAccounts, "Plain"}, {"RawQ"});
    ASSERT_EQ(error, "");
    server_.emplace("CUPS_SERVER", cups_.socket());
  }

  static int Print(const std::string& printer, const std::string& pdf, short bin, short duplex,
                   short orientation, const std::string& title) {
    plat::PrintSettings s;
    s.bin = bin;
    s.duplex = duplex;
    s.orientation = orientation;
    return plat::PrintDocument(printer.c_str(), pdf.data(), pdf.size(), s, title.c_str());
  }

  vstest::PrivateCups cups_;
  vstest::TempDir root_;
  vstest::ScopedEnv root_env_{"VS_PLAT_ROOT", root_.path()};
  vstest::ScopedEnv choice_{"VS_PLAT_PRINT", ""};  // chosen because the server answers
  std::optional<vstest::ScopedEnv> server_;
};

TEST_F(CupsPrinters, QueuesAreLocalPrinters) {
  EXPECT_EQ(plat::CurrentPrintBackend(), plat::PrintBackend::Cups);
  const std::set<std::string> all = {Sjis(kAccounts), "Plain", "RawQ"};
  for (DWORD level : {4u, 5u}) {
    for (DWORD flags : {PRINTER_ENUM_LOCAL, PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS}) {
      std::set<std::string> names;
      for (const auto& l : printtest::Enumerate(flags, level)) {
        names.insert(l.name);
        EXPECT_EQ(l.attributes, PRINTER_ATTRIBUTE_LOCAL) << l.name;
        if (level == 5) {
          EXPECT_EQ(l.port.rfind("folder:", 0), 0u) << l.port;
        }
      }
      EXPECT_EQ(names, all) << "level " << level << " flags " << flags;
    }
  }
  EXPECT_TRUE(printtest::Enumerate(PRINTER_ENUM_CONNECTIONS, 5).empty());
}

TEST_F(CupsPrinters, TraysComeFromThePpdInItsOrder) {
  auto bins = printtest::Bins(Sjis(kAccounts));
  ASSERT_EQ(bins.numbers, (std::vector<WORD>{256, 257, 258, 259, 260}));
  EXPECT_EQ(bins.fields[0], std::string("Upper Tray") + std::string(CCHBINNAME - 10, '\0'));
  EXPECT_EQ(bins.fields[2], std::string("Manual Feed") + std::string(CCHBINNAME - 11, '\0'));
  EXPECT_EQ(bins.fields[3], "Multi-Purpose Tray (MPT)") << "24 bytes, not terminated";
  // "A" and eleven double-byte characters are 23 bytes; the twelfth does not fit whole.
  EXPECT_EQ(bins.fields[4], Sjis("A上段トレイ手差し用の長いトレイ名").substr(0, 23) + '\0');
  // A queue without a PPD has no trays to offer; the name is found in any letter case.
  EXPECT_EQ(DeviceCapabilitiesA("rawq", "", DC_BINS, nullptr, nullptr), 0);
  EXPECT_EQ(DeviceCapabilitiesA("Nobody", "", DC_BINS, nullptr, nullptr), -1);
}

TEST_F(CupsPrinters, TrayDuplexOrientationAndTitleReachThePrinter) {
  std::string pdf = servicesim::MakePdf({.pages = 2});
  struct Case {
    short bin, duplex, orientation;
    const char* slot;
    const char* sides;
    const char* orient;
    std::string title;
  } cases[] = {
      {257, DMDUP_VERTICAL, DMORIENT_LANDSCAPE, "Lower", "two-sided-long-edge", "4", "請求書 10月分"},
      {259, DMDUP_HORIZONTAL, DMORIENT_PORTRAIT, "MPT", "two-sided-short-edge", "3", "Invoice & \"more\""},
      {260, DMDUP_SIMPLEX, DMORIENT_LANDSCAPE, "Tray5", "one-sided", "4", "a\\b"},
      {0, DMDUP_SIMPLEX, DMORIENT_PORTRAIT, "", "one-sided", "3", "Plain job"},
  };
  for (const Case& c : cases)
    ASSERT_EQ(Print(Sjis(kAccounts), pdf, c.bin, c.duplex, c.orientation, Sjis(c.title)), plat::PRINT_OK);

  const size_t n = sizeof cases / sizeof cases[0];
  auto jobs = cups_.WaitJobs(n);
  ASSERT_EQ(jobs.size(), n);
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(jobs[i].options);
    EXPECT_EQ(jobs[i].queue, kAccounts);
    EXPECT_EQ(jobs[i].title, cases[i].title);
    EXPECT_EQ(jobs[i].Option("InputSlot"), cases[i].slot);
    EXPECT_EQ(jobs[i].Option("sides"), cases[i].sides);
    EXPECT_EQ(jobs[i].Option("orientation-requested"), cases[i].orient);
    EXPECT_EQ(jobs[i].document, pdf);
  }
}

TEST_F(CupsPrinters, RefusedJobsNeverReachThePrinter) {
  std::string pdf = servicesim::MakePdf({});
  EXPECT_EQ(Print("Nobody", pdf, 0, 1, 1, "t"), plat::PRINT_E_NOPRINTER);
  EXPECT_EQ(Print("Plain", pdf, 300, 1, 1, "t"), plat::PRINT_E_BADBIN);
  EXPECT_EQ(Print("RawQ", pdf, 256, 1, 1, "t"), plat::PRINT_E_BADBIN);
  EXPECT_EQ(Print("Plain", "", 0, 1, 1, "t"), plat::PRINT_E_ARG);
  EXPECT_EQ(Print("Plain", pdf, 0, 5, 1, "t"), plat::PRINT_E_ARG);
  // The one job that is sent is the only one that arrives; a queue without a PPD prints too.
  ASSERT_EQ(Print("rawq", pdf, 0, 1, 1, "last"), plat::PRINT_OK);
  auto jobs = cups_.WaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "RawQ");
  EXPECT_EQ(jobs[0].title, "last");
  EXPECT_EQ(jobs[0].document, pdf);
}

TEST_F(CupsPrinters, QueueThatRefusesJobsGivesItsReason) {
  std::string pdf = servicesim::MakePdf({});
  ASSERT_EQ(cups_.Reject("Plain", "maintenance"), "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "t"), plat::PRINT_E_SPOOL);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string reason = plat::TakePrintError();
  EXPECT_NE(reason.find("not accepting jobs"), std::string::npos) << reason;
  EXPECT_NE(reason.find("(maintenance)"), std::string::npos) << reason;
  EXPECT_NE(err.find("platform: CUPS queue Plain refused the job: " + reason), std::string::npos)
      << err;
  EXPECT_EQ(plat::TakePrintError(), "") << "taken once";
  // Another queue prints, and a job that never reached the server leaves no reason behind.
  ASSERT_EQ(Print("RawQ", pdf, 0, 1, 1, "t"), plat::PRINT_OK);
  EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "t"), plat::PRINT_E_SPOOL);
  EXPECT_EQ(Print("Plain", pdf, 300, 1, 1, "t"), plat::PRINT_E_BADBIN);
  EXPECT_EQ(plat::TakePrintError(), "");
  EXPECT_EQ(cups_.WaitJobs(1).size(), 1u);
}

// A server that hangs (frozen, yet taking connections) holds one call for the answer bound and is
// named once; every later call, whatever it asks, gives up on the short bound with the server's
// state as its reason, until the server answers again and is used again at once.
TEST_F(CupsPrinters, AHungServerCostsOneWaitThenIsUsedAgainAsSoonAsItAnswers) {
  // The 30 s answer bound is 3 s of real time; the server, once it runs again, is checked on the
  // 1 s bound at the clock's own speed.
  std::optional<vstest::FastClock> fast(10);
  const std::string pdf = servicesim::MakePdf({});
  ASSERT_EQ(Print("Plain", pdf, 0, 1, 1, "before"), plat::PRINT_OK);
  ASSERT_EQ(cups_.Pause(), "");
  const std::string state = "CUPS server " + cups_.socket() + " not answering (no answer within ";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "t"), plat::PRINT_E_SPOOL);
  EXPECT_EQ(plat::TakePrintError(), state + "30 s)");
  const std::function<bool()> later[] = {
      [&] { return Print("Plain", pdf, 0, 1, 1, "t") == plat::PRINT_E_SPOOL; },
      [&] {
        DWORD needed = 0, returned = 0;
        return !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned);
      },
      [&] { return DeviceCapabilitiesA("Plain", "", DC_BINS, nullptr, nullptr) == -1; },
  };
  for (size_t i = 0; i < sizeof later / sizeof later[0]; ++i) {
    SCOPED_TRACE("later call " + std::to_string(i));
    DWORD start = GetTickCount();
    EXPECT_TRUE(later[i]());
    EXPECT_LT(GetTickCount() - start, 15000u) << "layer ms; the answer bound is 30000";
    EXPECT_EQ(plat::TakePrintError(), state + "1 s)");
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(state + "30 s)"), std::string::npos) << err;
  EXPECT_EQ(err.find("not answering"), err.rfind("not answering")) << err;

  fast.reset();
  ASSERT_EQ(cups_.Resume(), "");
  ASSERT_TRUE(printtest::AnswersAgain());
  plat::TakePrintError();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "after"), plat::PRINT_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto jobs = cups_.WaitJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].title, "before");
  EXPECT_EQ(jobs[1].title, "after");
}

// A document that the server does not take whole (here: larger than it takes) was not refused
// by the queue: the failure is named for what it is, with CUPS's text, and no job is left.
TEST(CupsDocument, ADocumentTheServerDoesNotTakeIsNotCalledRefused) {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  vstest::PrivateCups cups;
  ASSERT_EQ(cups.Start({"Plain"}, {}, "MaxRequestSize 4096"), "");
  vstest::TempDir root;
  vstest::ScopedEnv root_env("VS_PLAT_ROOT", root.path());
  vstest::ScopedEnv server("CUPS_SERVER", cups.socket());
  const std::string pdf = servicesim::MakePdf({.image_side = 64});
  ASSERT_GT(pdf.size(), 4096u);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(plat::PrintDocument("Plain", pdf.data(), pdf.size(), plat::PrintSettings(), "t"), plat::PRINT_E_SPOOL);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string reason = plat::TakePrintError();
  EXPECT_EQ(reason, "sending its document failed: Request Entity Too Large");
  EXPECT_NE(err.find("platform: CUPS queue Plain: " + reason + "\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("refused"), std::string::npos) << err;
  std::vector<std::string> unfinished;
  ASSERT_TRUE(cups.Unfinished(&unfinished));
  EXPECT_TRUE(unfinished.empty()) << unfinished[0];
}

// A server that lets only a job's owner release or cancel it and asks who calls (as a system's
// server may): the facility answers with this process's own credentials, and the held document
// prints.
TEST(CupsDocument, AServerThatAsksWhoReleasesTheJobOfItsOwner) {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  vstest::PrivateCups cups;
  ASSERT_EQ(cups.Start({"Plain"}, {}, R"(DefaultAuthType Basic
<Policy owners>
  <Limit Send-Document Hold-Job Release-Job Restart-Job Set-Job-Attributes Cancel-Job>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
DefaultPolicy owners)"), "");
  vstest::TempDir root;
  vstest::ScopedEnv root_env("VS_PLAT_ROOT", root.path());
  vstest::ScopedEnv server("CUPS_SERVER", cups.socket());
  const std::string pdf = servicesim::MakePdf({});
  EXPECT_EQ(plat::PrintDocument("Plain", pdf.data(), pdf.size(), plat::PrintSettings(), "owned"), plat::PRINT_OK)
      << plat::TakePrintError();
  auto jobs = cups.WaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "owned");
}

// A server that cannot be reached is named with what its socket shows: no socket, a socket
// nobody listens on, or one whose server takes no connection (frozen with its queue of
// connections full), as a server that takes connections and says nothing is named by its bound.
TEST(CupsServerState, AFailedConnectionNamesWhatTheSocketShows) {
  vstest::FastClock fast(100);
  vstest::TempDir dir;
  vstest::ScopedEnv root("VS_PLAT_ROOT", dir.path());
  vstest::ScopedEnv chosen("VS_PLAT_PRINT", "cups");
  auto bound = [](const std::string& path, int backlog) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    if (backlog >= 0) {
      EXPECT_EQ(listen(fd, backlog), 0);
    }
    return fd;
  };
  const std::string deaf = dir.file("deaf.sock"), full = dir.file("full.sock");
  int deaf_fd = bound(deaf, -1);  // a socket file, and nobody listening
  int full_fd = bound(full, 0);   // a listener that accepts nobody: its queue fills
  std::vector<int> waiting;
  for (int i = 0; i < 8; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, full.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  const struct {
    std::string path;
    const char* state;
  } cases[] = {{dir.file("none.sock"), "no socket at that path"},
               {deaf, "nothing listens on the socket"},
               {full, "the socket exists, but its server takes no connection"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    vstest::ScopedEnv server("CUPS_SERVER", c.path);
    ::testing::internal::CaptureStderr();
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(plat::TakePrintError(), "CUPS server " + c.path + " not answering (" + c.state + ")");
  }
  for (int fd : waiting) close(fd);
  close(deaf_fd);
  close(full_fd);
}

// The bound on every wait costs no thread per document: fifty documents start fewer than ten
// threads, counted as the program starts them, over the server's socket and over TCP.
class CupsThreads : public printtest::CupsWithTcp {};

TEST_F(CupsThreads, FiftyDocumentsStartFewerThanTenThreads) {
  const std::string pdf = servicesim::MakePdf({});
  const int kDocuments = 50;
  for (const std::string& address : {cups_.socket(), tcp()}) {
    SCOPED_TRACE(address);
    vstest::ScopedEnv server("CUPS_SERVER", address);
    const int before = printtest::ThreadsStarted();
    for (int i = 0; i < kDocuments; ++i) {
      const std::string title = "doc " + std::to_string(i);
      ASSERT_EQ(plat::PrintDocument("Plain", pdf.data(), pdf.size(), plat::PrintSettings(), title.c_str()),
                plat::PRINT_OK)
          << plat::TakePrintError();
    }
    EXPECT_LT(printtest::ThreadsStarted() - before, 10);
  }
}

}  // namespace
