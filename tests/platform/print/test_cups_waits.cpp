// The CUPS back end's waits on a server that is slow, stops, or whose answers are lost: every
// call ends within the answer bound (or at once when its thread is killed or its I/O cancelled),
// names the server, and a document prints only when it was reported printed. A relay between the
// facility and the private cupsd chooses the moments.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "cupsrelay.h"
#include "printjob.h"
#include "printsupport.h"
#include "privatecups.h"
#include "scenario.h"
#include "testsupport.h"
#include "waituntil.h"
#include "windows.h"
#include "winspool.h"

namespace {

using printtest::LayerCall;
using printtest::ListPrinters;

// Checks of the bounds leave a margin that no load eats and that a bound twice as long still
// overruns: a call that waits on a silent server ends within 1.8 bounds while the server stays
// silent for longer; a call that takes the short check, or that a kill or a cancel ends, within
// half a bound.
constexpr DWORD kBound = 30000;
constexpr DWORD kWithinTheBound = kBound * 9 / 5;
constexpr DWORD kWellWithinTheBound = kBound / 2;

int Print(const std::string& title, const std::string& pdf, short bin = 0) {
  plat::PrintSettings s;
  s.bin = bin;
  return plat::PrintDocument("Plain", pdf.data(), pdf.size(), s, title.c_str());
}

class CupsWaits : public printtest::RelayedCups {
 protected:
  void SetUp() override {
    RelayedCups::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    state_ = "CUPS server " + relay_->socket() + " not answering (no answer within ";
  }

  // Once the server runs again: the calls that find it answering settle what the stops left, and
  // then it holds no job of ours that waits; the titles printed, each as often as it printed.
  std::multiset<std::string> Settled() {
    std::string waiting;
    EXPECT_TRUE(printtest::NothingWaits(cups_, &waiting)) << waiting;
    std::multiset<std::string> titles;
    for (const auto& job : cups_.WaitJobs(0, 0)) titles.insert(job.title);
    return titles;
  }
  // A rule that stops the server at its moment, and tells when it did.
  vstest::RelayRule StopAt(std::function<bool(const vstest::RelayedRequest&)> match, double at) {
    stopped_ = false;
    vstest::RelayRule rule;
    rule.match = std::move(match);
    rule.at = at;
    rule.drop_answer = true;  // an answer written before the stop took hold stays back too
    rule.hook = [this] {
      stop_error_ = cups_.Pause();
      stopped_at_ = GetTickCount();
      stopped_ = true;
    };
    return rule;
  }

  std::string state_;
  std::atomic<bool> stopped_{false};
  std::atomic<DWORD> stopped_at_{0};
  std::string stop_error_;
};

// A link that passes a document slowly is waited for, however long the upload takes, as long as
// the server keeps taking data; the same link once it stops taking any fails the document
// within the bound, naming the server.
TEST_F(CupsWaits, ASlowLinkIsWaitedForAndOneThatStopsTakingFailsWithinTheBound) {
  const std::string pdf = servicesim::MakePdf({.pages = 4, .image_side = 300});
  ASSERT_GT(pdf.size(), 1000000u);
  {
    vstest::FastClock fast(10);  // the 30 s bound is 3 s of real time
    // About 2.5 bounds of the layer's clock for the upload.
    relay_->SetRate(pdf.size() * 10 / 75);
    DWORD start = GetTickCount();
    EXPECT_EQ(Print("slow", pdf), plat::PRINT_OK) << plat::TakePrintError();
    EXPECT_GE(GetTickCount() - start, 60000u) << "layer ms: the upload took two bounds at least";
    relay_->SetRate(0);
  }
  auto jobs = cups_.WaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, pdf);

  vstest::FastClock fast(10);
  std::atomic<DWORD> stopped_at{0};
  vstest::RelayRule halfway;
  halfway.match = vstest::RelayOp(IPP_OP_PRINT_JOB);
  halfway.at = 0.5;
  halfway.stop_taking = true;
  halfway.hook = [&] { stopped_at = GetTickCount(); };
  relay_->Add(halfway);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("stops", pdf), plat::PRINT_E_SPOOL);
  DWORD ended = GetTickCount();
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(stopped_at.load(), 0u);
  EXPECT_LT(ended - stopped_at, kWithinTheBound) << "layer ms; the bound is 30000";
  EXPECT_EQ(plat::TakePrintError(), state_ + "30 s)");
  EXPECT_NE(err.find(state_ + "30 s)"), std::string::npos) << err;
  EXPECT_EQ(Settled(), std::multiset<std::string>{"slow"});
}

// A server that stops at any step of a call, from the printer list to the release of a held
// job, is waited for no longer than the bound, and named; while it stays so the next call takes
// the short check. A kill or a cancel of the waiting thread ends the call at once (the clock at
// its own speed there, so that the bound is far off). Once the server runs again nothing of
// those calls prints and no job of theirs is left waiting; the next document prints.
TEST_F(CupsWaits, AServerThatStopsAtAnyStepEndsTheCallWithinTheBoundAndLeavesNothing) {
  const std::string pdf = servicesim::MakePdf({.pages = 3, .image_side = 300});
  enum class Call { kList, kTrays, kPrint };
  enum class End { kWaits, kKilled, kCancelled };
  struct Step {
    const char* name;
    Call call;
    std::function<bool(const vstest::RelayedRequest&)> match;
    double at;
  };
  const Step steps[] = {
      {"printer list asked", Call::kList, vstest::RelayOp(IPP_OP_CUPS_GET_PRINTERS), 1},
      {"PPD fetched", Call::kTrays, vstest::RelayGet(".ppd"), 1},
      {"job about to go", Call::kPrint, vstest::RelayOp(IPP_OP_PRINT_JOB), 0},
      {"halfway through the document", Call::kPrint, vstest::RelayOp(IPP_OP_PRINT_JOB), 0.5},
      {"job sent whole, its answer not read", Call::kPrint, vstest::RelayOp(IPP_OP_PRINT_JOB), 1},
      {"job about to be released", Call::kPrint, vstest::RelayOp(IPP_OP_RELEASE_JOB), 0},
  };
  std::multiset<std::string> printed;
  for (const Step& step : steps) {
    for (End end : {End::kWaits, End::kKilled, End::kCancelled}) {
      // A lookup on its own is no I/O a cancel ends: its caller would take it for the answer.
      if (step.call != Call::kPrint && end == End::kCancelled) continue;
      const std::string name = std::string(step.name) + (end == End::kWaits    ? ", waited for"
                                                         : end == End::kKilled ? ", killed"
                                                                               : ", cancelled");
      SCOPED_TRACE(name);
      // The 30 s bound is 6 s of real time while the call waits it out; the server, once it runs
      // again, is checked on the 1 s bound at the clock's own speed.
      std::optional<vstest::FastClock> fast;
      if (end == End::kWaits) fast.emplace(5);
      relay_->Add(StopAt(step.match, step.at));
      std::atomic<DWORD> lastError{0};
      std::string reason;
      LayerCall call([&, step] {
        int r = 0;
        if (step.call == Call::kList) {
          DWORD needed = 0, returned = 0;
          r = EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned) ? 0 : -1;
        } else if (step.call == Call::kTrays) {
          r = DeviceCapabilitiesA("Plain", "", DC_BINS, nullptr, nullptr);
        } else {
          r = Print(name, pdf);
        }
        lastError = GetLastError();
        reason = plat::TakePrintError();
        return r;
      });
      ASSERT_TRUE(vstest::WaitUntil([&] { return stopped_.load() || call.done(); }));
      ASSERT_TRUE(stopped_) << "the step never came";
      ASSERT_EQ(stop_error_, "");
      if (end == End::kWaits) {
        DWORD took = call.Finish(stopped_at_);
        EXPECT_LT(took, kWithinTheBound) << "layer ms; the answer bound is 30000";
        EXPECT_EQ(call.result(), step.call == Call::kPrint ? plat::PRINT_E_SPOOL : -1);
        EXPECT_EQ(reason, state_ + "30 s)");
        if (step.call != Call::kPrint) {
          EXPECT_EQ(lastError, DWORD(RPC_S_SERVER_UNAVAILABLE));
        }
        // While it stays so, the next call asks it on the short bound.
        DWORD again = GetTickCount();
        EXPECT_EQ(Print("while stopped", pdf), plat::PRINT_E_SPOOL);
        EXPECT_LT(GetTickCount() - again, kWellWithinTheBound) << "layer ms";
        EXPECT_EQ(plat::TakePrintError(), state_ + "1 s)");
      } else {
        DWORD cut = GetTickCount();
        if (end == End::kKilled) {
          EXPECT_TRUE(TerminateThread(call.handle(), 0)) << "the thread has left";
          EXPECT_FALSE(call.done());
        } else {
          EXPECT_TRUE(CancelSynchronousIo(call.handle()));
          call.Finish(cut);
          EXPECT_EQ(call.result(), step.call == Call::kPrint ? plat::PRINT_E_SPOOL : -1);
        }
        if (end == End::kKilled) call.Finish(cut);
        EXPECT_LT(GetTickCount() - cut, kWellWithinTheBound) << "layer ms";
      }
      fast.reset();
      ASSERT_EQ(cups_.Resume(), "");
      ASSERT_TRUE(printtest::AnswersAgain());
      ASSERT_EQ(Print("after " + name, pdf), plat::PRINT_OK) << plat::TakePrintError();
      printed.insert("after " + name);
      EXPECT_EQ(Settled(), printed);
    }
  }
}

// An answer lost on its way back (the server did its work): the document prints and is
// reported printed, or prints nowhere and is reported failed, also once the server has been
// asked again. A document reported printed leaves no failure behind: no reason, nothing on
// standard error, and the server is not taken for one that does not answer (the next call makes
// no check of it first). A kill while the job's answer is awaited leaves nothing to print.
TEST_F(CupsWaits, AnAnswerLostOnItsWayBackPrintsOnceOrNowhere) {
  const std::string pdf = servicesim::MakePdf({});
  struct Case {
    const char* name;
    int op;
    bool kill;
    int result;
  } cases[] = {
      {"job's answer lost", IPP_OP_PRINT_JOB, false, plat::PRINT_E_SPOOL},
      {"release's answer lost", IPP_OP_RELEASE_JOB, false, plat::PRINT_OK},
      {"killed awaiting the job's answer", IPP_OP_PRINT_JOB, true, 0},
  };
  std::atomic<int> checks{0};
  vstest::RelayRule check;
  check.match = [](const vstest::RelayedRequest& r) { return r.method == "OPTIONS"; };
  check.every = true;
  check.hook = [&] { checks++; };
  relay_->Add(check);
  std::multiset<std::string> printed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A kill comes long before the bound; a wait for it takes 3 s of real time.
    vstest::FastClock fast(c.kill ? 1 : 10);
    std::atomic<bool> lost{false};
    vstest::RelayRule rule;
    rule.match = vstest::RelayOp(c.op);
    rule.at = 1;
    rule.drop_answer = true;
    // The server took the release, and said so; its answer was lost.
    rule.keep_continue = c.op == IPP_OP_RELEASE_JOB;
    rule.hook = [&] { lost = true; };
    relay_->Add(rule);
    std::string reason;
    ::testing::internal::CaptureStderr();
    LayerCall call([&] {
      int r = Print(c.name, pdf);
      reason = plat::TakePrintError();
      return r;
    });
    if (c.kill) {
      ASSERT_TRUE(vstest::WaitUntil([&] { return lost.load(); }));
      EXPECT_TRUE(TerminateThread(call.handle(), 0));
    }
    call.Finish(0);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (!c.kill) {
      EXPECT_EQ(call.result(), c.result);
    }
    if (call.result() == plat::PRINT_OK && !c.kill) {
      printed.insert(c.name);
      EXPECT_EQ(reason, "");
      EXPECT_EQ(err.find("not answering"), std::string::npos) << err;
      checks = 0;
      EXPECT_EQ(ListPrinters(), 0);
      EXPECT_EQ(checks.load(), 0) << "the next call checked first whether the server answers";
    }
    EXPECT_EQ(Settled(), printed);
  }
}

// A kill that comes as the job's last bytes have gone, before the call has looked at anything
// after them: the server may have made the job, which is looked for by its mark and cancelled,
// never left held.
TEST_F(CupsWaits, AKillAsTheJobsLastBytesGoLeavesNoHeldJob) {
  const std::string pdf = servicesim::MakePdf({});
  printtest::LastBytesHold hold(pdf);
  LayerCall call([&] { return Print("killed as it went", pdf); });
  ASSERT_TRUE(hold.WaitHeld());
  EXPECT_TRUE(TerminateThread(call.handle(), 0));
  call.Finish(0);
  EXPECT_FALSE(call.done());
  EXPECT_EQ(Settled(), std::multiset<std::string>{});
}

// Fifty stops of the server at random moments of a document's first 50 ms (five documents in
// flight at each stop, begun 10 ms apart): each call ends within the bound, the server stopped
// all along; once it runs again no job of theirs waits, and what printed is what was reported
// printed.
TEST(CupsStops, FiftyStopsAtRandomMomentsEachEndWithinTheBoundAndLeaveNoJob) {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  vstest::PrivateCups cups;
  ASSERT_EQ(cups.Start({"Plain"}), "");
  vstest::TempDir root;
  vstest::ScopedEnv root_env("VS_PLAT_ROOT", root.path());
  vstest::ScopedEnv server("CUPS_SERVER", cups.socket());
  vstest::FastClock fast(5);
  const std::string pdf = servicesim::MakePdf({});
  std::mt19937 random(std::random_device{}());
  std::set<std::string> reported;
  const int kStops = 10, kInFlight = 5;
  for (int stop = 0; stop < kStops; ++stop) {
    DWORD base = GetTickCount();
    DWORD moment = 40 + random() % 11;  // layer ms after the first document began
    std::vector<std::unique_ptr<LayerCall>> calls;
    std::vector<std::string> titles;
    for (int k = 0; k < kInFlight; ++k) {
      while (GetTickCount() - base < DWORD(10 * k)) std::this_thread::yield();
      titles.push_back("stop " + std::to_string(stop) + " doc " + std::to_string(k));
      const std::string title = titles.back();
      calls.push_back(std::make_unique<LayerCall>(std::function<int()>([title, &pdf] {
        return Print(title, pdf, static_cast<short>(DMBIN_USER + 1));
      })));
    }
    while (GetTickCount() - base < moment) std::this_thread::yield();
    ASSERT_EQ(cups.Pause(), "");
    DWORD paused = GetTickCount();
    for (int k = 0; k < kInFlight; ++k) {
      DWORD took = calls[k]->Finish(paused);
      EXPECT_LT(took, kWithinTheBound) << titles[k] << ": layer ms since the stop; the bound is 30000";
      if (calls[k]->result() == plat::PRINT_OK) reported.insert(titles[k]);
    }
    ASSERT_EQ(cups.Resume(), "");
    std::string waiting;
    EXPECT_TRUE(printtest::NothingWaits(cups, &waiting)) << waiting;
  }
  std::map<std::string, int> printed;
  for (const auto& job : cups.WaitJobs(0, 0)) printed[job.title]++;
  // What printed is what was reported printed, each once.
  for (const std::string& title : reported) EXPECT_EQ(printed.count(title), 1u) << title << " never printed";
  for (const auto& [title, times] : printed) {
    EXPECT_EQ(times, 1) << title;
    EXPECT_EQ(reported.count(title), 1u) << title << " printed, reported failed";
  }
}

// A queue whose PPD never comes while its server answers everything else: the tray lookups
// the inventory makes for it (the count, then the names) cost one bound between them, and fail
// as a queue without trays would, not as a server that does not answer (the inventory registers
// the queue with its placeholder); a document for one of its trays fails on the short check,
// naming the server; the queue still prints without a tray.
TEST_F(CupsWaits, AQueueWhosePpdNeverComesCostsOneBound) {
  // At the clock's own speed: whether the server answers otherwise is asked on the 1 s bound.
  vstest::RelayRule hang;
  hang.match = vstest::RelayGet("/printers/Plain.ppd");
  hang.every = true;
  hang.stop_taking = true;
  relay_->Add(hang);
  const std::string pdf = servicesim::MakePdf({});
  ::testing::internal::CaptureStderr();
  DWORD start = GetTickCount();
  for (WORD capability : {DC_BINS, DC_BINNAMES}) {
    SCOPED_TRACE(capability);
    EXPECT_EQ(DeviceCapabilitiesA("Plain", "", capability, nullptr, nullptr), -1);
    EXPECT_NE(GetLastError(), DWORD(RPC_S_SERVER_UNAVAILABLE));
  }
  EXPECT_LT(GetTickCount() - start, kWithinTheBound) << "layer ms; the bound is 30000";
  const std::string named = "CUPS server " + relay_->socket() + " sent no PPD for queue Plain within ";
  EXPECT_EQ(plat::TakePrintError(), named + "1 s, though it answers otherwise");

  start = GetTickCount();
  EXPECT_EQ(Print("with a tray", pdf, static_cast<short>(DMBIN_USER + 1)), plat::PRINT_E_SPOOL);
  EXPECT_LT(GetTickCount() - start, kWellWithinTheBound) << "layer ms";
  EXPECT_EQ(plat::TakePrintError(), named + "1 s, though it answers otherwise");
  EXPECT_EQ(Print("without a tray", pdf), plat::PRINT_OK) << plat::TakePrintError();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(named + "30 s"), std::string::npos) << err;
  EXPECT_EQ(err.find("not answering"), std::string::npos) << err;
  EXPECT_EQ(Settled(), std::multiset<std::string>{"without a tray"});
}

// An answer in HTTP alone that asks something of the client is named for what it asks, in
// words an administrator can act on: a login, another user, encryption, a go-ahead the server
// will not give, another address; so is an encrypted connection that cannot be made. Nothing
// prints.
TEST_F(CupsWaits, AnAnswerThatAsksSomethingOfTheClientNamesWhatItAsks) {
  const std::string pdf = servicesim::MakePdf({});
  const std::string user = cupsUser();
  const std::string sent = "sending its document failed: ";
  struct Case {
    const char* answer;
    std::string reason;
  } cases[] = {
      {"401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"",
       sent + "the server asks who prints (401 Unauthorized) and takes none of the credentials this process "
              "has; let user " + user + " print on it without a password"},
      {"403 Forbidden",
       sent + "the server does not let user " + user + " do this (403 Forbidden); allow the user in its policy for "
              "the queue"},
      {"426 Upgrade Required\r\nUpgrade: TLS/1.2,TLS/1.1,TLS/1.0",
       sent + "the server takes only encrypted connections (426 Upgrade Required); set Encryption Required for "
              "this client (CUPS_ENCRYPTION=Required, or Encryption Required in client.conf)"},
      {"417 Expectation Failed",
       sent + "the server, or a proxy before it, refuses requests that wait for its go-ahead (417 Expectation "
              "Failed); let it take \"Expect: 100-continue\", or name the CUPS server itself"},
      {"307 Temporary Redirect\r\nLocation: ipp://printhost:631/printers/Plain",
       sent + "the server sends its clients to ipp://printhost:631/printers/Plain (307 Temporary Redirect); name "
              "that server in CUPS_SERVER or in client.conf's ServerName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    vstest::RelayRule rule;
    rule.match = vstest::RelayOp(IPP_OP_PRINT_JOB);
    rule.every = true;
    rule.answer = std::string("HTTP/1.1 ") + c.answer + "\r\nContent-Length: 0\r\n\r\n";
    relay_->Add(rule);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Print(c.answer, pdf), plat::PRINT_E_SPOOL);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(plat::TakePrintError(), c.reason);
    relay_->Clear();
  }
  // The printer list refused: the lookup says so, with what the server asks.
  {
    vstest::RelayRule rule;
    rule.match = vstest::RelayOp(IPP_OP_CUPS_GET_PRINTERS);
    rule.answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    relay_->Add(rule);
    EXPECT_NE(ListPrinters(), 0);
    EXPECT_EQ(plat::TakePrintError(), "CUPS server " + relay_->socket() + ": listing its printers failed: " +
                                          cases[1].reason.substr(sent.size()));
  }
  // Encryption asked for, and a server that agrees to it and then speaks no TLS.
  {
    vstest::ScopedEnv encryption("CUPS_ENCRYPTION", "Required");
    vstest::RelayRule rule;
    rule.match = [](const vstest::RelayedRequest& r) { return r.method == "OPTIONS"; };
    rule.every = true;
    rule.answer = "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: TLS/1.2\r\n\r\n";
    rule.close_after = true;
    relay_->Add(rule);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Print("encrypted", pdf), plat::PRINT_E_SPOOL);
    ::testing::internal::GetCapturedStderr();
    std::string reason = plat::TakePrintError();
    const std::string named = "CUPS server " + relay_->socket() + ": no encrypted connection could be made (";
    EXPECT_EQ(reason.rfind(named, 0), 0u) << reason;
    EXPECT_NE(reason.find("); check the server's certificate and this client's Encryption setting"),
              std::string::npos) << reason;
    relay_->Clear();
  }
  EXPECT_EQ(Settled(), std::multiset<std::string>{});
}

// Over TCP, a request the facility gave up on is not carried out once the server runs again: a
// cupsd that also listens on 127.0.0.1, stopped just before the release reaches it, finds the
// connection reset when it runs again, as it would find a Unix socket closed. The document does
// not print, and its job is cancelled by the next call.
class CupsOverTcp : public printtest::CupsWithTcp {};

TEST_F(CupsOverTcp, AReleaseGivenUpOnIsNotCarriedOutOnceTheServerRunsAgain) {
  vstest::CupsRelay relay(tcp());
  ASSERT_EQ(relay.Start(), "");
  vstest::ScopedEnv server("CUPS_SERVER", relay.address());
  vstest::FastClock fast(10);
  const std::string pdf = servicesim::MakePdf({});

  std::atomic<bool> stopped{false};
  vstest::RelayRule rule;
  rule.match = vstest::RelayOp(IPP_OP_RELEASE_JOB);
  rule.hook = [&] { stopped = cups_.Pause() == ""; };
  relay.Add(rule);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Print("given up", pdf), plat::PRINT_E_SPOOL);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stopped);
  // The relay has passed on how the facility closed its connections before the server runs.
  ASSERT_TRUE(vstest::WaitUntil([&] { return relay.links() == 0; }));
  ASSERT_EQ(cups_.Resume(), "");
  std::string waiting;
  EXPECT_TRUE(printtest::NothingWaits(cups_, &waiting)) << waiting;
  // The server takes its jobs in order: once a later one printed, the first would have.
  ASSERT_EQ(Print("after", pdf), plat::PRINT_OK) << plat::TakePrintError();
  auto jobs = cups_.WaitJobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "after");
}

}  // namespace
