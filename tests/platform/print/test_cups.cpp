// The CUPS back end against a private cupsd: queues, trays and what reaches the printer.
#include <cups/cups.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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

// The steps of a document on its way to CUPS. This test program defines the libcups calls that
// begin them (a job is created by a Create-Job request): its definitions come first in the process's symbol lookup, so the print facility
// calls them; each stops the private server when its step is the one chosen, then passes the call
// on to libcups.
namespace {

enum Step { kJobCreated, kDocumentStarted, kDataWritten, kFinished, kNoStep };

std::atomic<int> g_stop_at{kNoStep};
vstest::PrivateCups* g_stop_server = nullptr;
std::string g_stop_error;

void StepBegins(Step step) {
  int chosen = step;
  if (g_stop_at.compare_exchange_strong(chosen, kNoStep)) g_stop_error = g_stop_server->Pause();
}

template <typename F>
F Libcups(F, const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

ipp_t* cupsDoRequest(http_t* http, ipp_t* request, const char* resource) {
  if (ippGetOperation(request) == IPP_OP_CREATE_JOB) StepBegins(kJobCreated);
  static const auto next = Libcups(&cupsDoRequest, "cupsDoRequest");
  return next(http, request, resource);
}

http_status_t cupsStartDocument(http_t* http, const char* name, int job_id, const char* docname,
                                const char* format, int last_document) {
  StepBegins(kDocumentStarted);
  static const auto next = Libcups(&cupsStartDocument, "cupsStartDocument");
  return next(http, name, job_id, docname, format, last_document);
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
  StepBegins(kDataWritten);
  static const auto next = Libcups(&cupsWriteRequestData, "cupsWriteRequestData");
  return next(http, buffer, length);
}

ipp_status_t cupsFinishDocument(http_t* http, const char* name) {
  StepBegins(kFinished);
  static const auto next = Libcups(&cupsFinishDocument, "cupsFinishDocument");
  return next(http, name);
}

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
  vstest::FastClock fast(10);  // the 30 s answer bound is 3 s of real time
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
    EXPECT_LT(GetTickCount() - start, 10000u) << "layer ms; the answer bound is 30000";
    EXPECT_EQ(plat::TakePrintError(), state + "1 s)");
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(state + "30 s)"), std::string::npos) << err;
  EXPECT_EQ(err.find("not answering"), err.rfind("not answering")) << err;

  ASSERT_EQ(cups_.Resume(), "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "after"), plat::PRINT_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto jobs = cups_.WaitJobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].title, "before");
  EXPECT_EQ(jobs[1].title, "after");
}

// Resumes the server should the test still wait after `seconds` of real time: a document that is
// never given up on then ends as a failure instead of holding the test for ever.
class ResumeIfStuck {
 public:
  ResumeIfStuck(vstest::PrivateCups& cups, int seconds)
      : thread_([this, &cups, seconds] {
          std::unique_lock<std::mutex> lock(lock_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
            cups.Resume();
        }) {}
  ~ResumeIfStuck() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// A server that hangs as a document goes out, at whichever step, fails that document within the
// answer bound and is named once; while it stays so the next document takes the short check, and
// once it answers again the next document prints.
TEST_F(CupsPrinters, AServerThatHangsAtAnyStepOfADocumentFailsItWithinTheBound) {
  // The 30 s answer bound is 6 s of real time, and the second allowed past it a fifth of a real
  // second: room for a thread that waits for a processor on a loaded machine.
  vstest::FastClock fast(5);
  const std::string pdf = servicesim::MakePdf({});
  const std::string state = "CUPS server " + cups_.socket() + " not answering (no answer within ";
  g_stop_server = &cups_;
  const struct {
    Step step;
    std::string name;
  } steps[] = {{kJobCreated, "job created"},
               {kDocumentStarted, "document started"},
               {kDataWritten, "data written"},
               {kFinished, "finished"}};
  std::set<std::string> printed;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    g_stop_at = s.step;
    {
      ResumeIfStuck rescue(cups_, 30);
      ::testing::internal::CaptureStderr();
      DWORD start = GetTickCount();
      EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, s.name), plat::PRINT_E_SPOOL);
      DWORD took = GetTickCount() - start;
      EXPECT_EQ(plat::TakePrintError(), state + "30 s)");
      start = GetTickCount();
      EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "while hung"), plat::PRINT_E_SPOOL);
      EXPECT_LT(GetTickCount() - start, 10000u) << "layer ms";
      EXPECT_EQ(plat::TakePrintError(), state + "1 s)");
      std::string err = ::testing::internal::GetCapturedStderr();
      ASSERT_EQ(g_stop_at, kNoStep) << "the step never began";
      ASSERT_EQ(g_stop_error, "");
      EXPECT_LE(took, 31000u) << "layer ms; the answer bound is 30000";
      EXPECT_NE(err.find(state + "30 s)"), std::string::npos) << err;
      EXPECT_EQ(err.find("not answering"), err.rfind("not answering")) << err;
    }
    ASSERT_EQ(cups_.Resume(), "");
    EXPECT_EQ(Print("Plain", pdf, 0, 1, 1, "after " + s.name), plat::PRINT_OK);
    printed.insert("after " + s.name);
  }
  EXPECT_TRUE(vstest::WaitUntil([&] {
    std::set<std::string> arrived;
    for (const auto& job : cups_.WaitJobs(0, 0)) arrived.insert(job.title);
    return std::includes(arrived.begin(), arrived.end(), printed.begin(), printed.end());
  }));
}

// A queue that accepted the job and then did not take its document whole (here: larger than the
// server takes) did not refuse the job: the failure is named for what it is, with CUPS's text.
TEST(CupsDocument, AnAcceptedJobWhoseDocumentFailsIsNotCalledRefused) {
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
  EXPECT_EQ(reason.rfind("job ", 0), 0u) << reason;
  EXPECT_NE(reason.find(" accepted, but "), std::string::npos) << reason;
  EXPECT_NE(reason.find(" its document failed: Request Entity Too Large"), std::string::npos) << reason;
  EXPECT_NE(err.find("platform: CUPS queue Plain: " + reason + "\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("refused"), std::string::npos) << err;
}

}  // namespace
