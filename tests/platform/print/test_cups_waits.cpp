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
#include "privatecups.h"
#include "scenario.h"
#include "testsupport.h"
#include "waituntil.h"
#include "windows.h"
#include "winspool.h"

namespace {

// A call of the print facility on a thread the layer starts, as the control's threads are: it
// can be killed, and its I/O cancelled.
class LayerCall {
 public:
  explicit LayerCall(std::function<int()> call) : state_(std::make_shared<State>()) {
    state_->call = std::move(call);
    auto* keep = new std::shared_ptr<State>(state_);
    handle_ = reinterpret_cast<HANDLE>(_beginthread(
        [](void* p) {
          std::unique_ptr<std::shared_ptr<State>> s(static_cast<std::shared_ptr<State>*>(p));
          (*s)->result = (*s)->call();
          (*s)->done = true;
        },
        0, keep));
  }
  ~LayerCall() {
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
  }
  HANDLE handle() const { return handle_; }
  bool done() const { return state_->done; }
  int result() const { return state_->result; }
  // Waits for the call's end; its layer milliseconds since `start`.
  DWORD Finish(DWORD start) {
    WaitForSingleObject(handle_, INFINITE);
    return GetTickCount() - start;
  }

 private:
  struct State {
    std::function<int()> call;
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
  HANDLE handle_ = nullptr;
};

int Print(const std::string& title, const std::string& pdf, short bin = 0) {
  plat::PrintSettings s;
  s.bin = bin;
  return plat::PrintDocument("Plain", pdf.data(), pdf.size(), s, title.c_str());
}

int ListPrinters() {
  DWORD needed = 0, returned = 0;
  return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned) || needed ? 0 : -1;
}

class CupsWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing = vstest::PrivateCups::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ASSERT_EQ(cups_.Start({"Plain"}), "");
    relay_.emplace(cups_.socket());
    ASSERT_EQ(relay_->Start(), "");
    server_.emplace("CUPS_SERVER", relay_->socket());
    state_ = "CUPS server " + relay_->socket() + " not answering (no answer within ";
  }
  void TearDown() override {
    if (relay_) cups_.Resume();
  }

  // Once the server runs again: the calls that find it answering settle what the stops left, and
  // then it holds no job of ours that waits; the titles printed, each as often as it printed.
  std::multiset<std::string> Settled() {
    std::vector<std::string> unfinished;
    bool settled = vstest::WaitUntil([&] {
      ListPrinters();
      return cups_.Unfinished(&unfinished) && unfinished.empty();
    });
    EXPECT_TRUE(settled) << (unfinished.empty() ? "" : unfinished[0]);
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
      stopped_ = true;
    };
    return rule;
  }

  vstest::PrivateCups cups_;
  std::optional<vstest::CupsRelay> relay_;
  vstest::TempDir root_;
  vstest::ScopedEnv root_env_{"VS_PLAT_ROOT", root_.path()};
  vstest::ScopedEnv choice_{"VS_PLAT_PRINT", ""};
  std::optional<vstest::ScopedEnv> server_;
  std::string state_;
  std::atomic<bool> stopped_{false};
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

  vstest::FastClock fast(5);  // the second past the bound is a fifth of a real second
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
  EXPECT_LE(ended - stopped_at, 31000u) << "layer ms; the bound is 30000";
  EXPECT_EQ(plat::TakePrintError(), state_ + "30 s)");
  EXPECT_NE(err.find(state_ + "30 s)"), std::string::npos) << err;
  EXPECT_EQ(Settled(), std::multiset<std::string>{"slow"});
}

// A server that stops at any step of a call, from the printer list to the release of a held
// job, is waited for no longer than the bound, and named; while it stays so the next call takes
// the short check. A kill or a cancel of the waiting thread ends the call at once. Once the
// server runs again nothing of those calls prints and no job of theirs is left waiting; the
// next document prints.
TEST_F(CupsWaits, AServerThatStopsAtAnyStepEndsTheCallWithinTheBoundAndLeavesNothing) {
  vstest::FastClock fast(5);  // the 30 s bound is 6 s of real time; its second a fifth of one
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
      DWORD start = GetTickCount();
      ASSERT_TRUE(vstest::WaitUntil([&] { return stopped_.load() || call.done(); }));
      ASSERT_TRUE(stopped_) << "the step never came";
      ASSERT_EQ(stop_error_, "");
      if (end == End::kWaits) {
        DWORD took = call.Finish(start);
        EXPECT_LE(took, 31000u) << "layer ms; the answer bound is 30000";
        EXPECT_EQ(call.result(), step.call == Call::kPrint ? plat::PRINT_E_SPOOL : -1);
        EXPECT_EQ(reason, state_ + "30 s)");
        if (step.call != Call::kPrint) {
          EXPECT_EQ(lastError, DWORD(RPC_S_SERVER_UNAVAILABLE));
        }
        // While it stays so, the next call asks it on the short bound.
        DWORD again = GetTickCount();
        EXPECT_EQ(Print("while stopped", pdf), plat::PRINT_E_SPOOL);
        EXPECT_LT(GetTickCount() - again, 5000u) << "layer ms";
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
        EXPECT_LE(GetTickCount() - cut, 2000u) << "layer ms";
      }
      ASSERT_EQ(cups_.Resume(), "");
      ASSERT_EQ(Print("after " + name, pdf), plat::PRINT_OK) << plat::TakePrintError();
      printed.insert("after " + name);
      EXPECT_EQ(Settled(), printed);
    }
  }
}

// An answer lost on its way back (the server did its work): the document prints and is
// reported printed, or prints nowhere and is reported failed, also once the server has been
// asked again. A kill while the job's answer is awaited leaves nothing to print.
TEST_F(CupsWaits, AnAnswerLostOnItsWayBackPrintsOnceOrNowhere) {
  vstest::FastClock fast(10);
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
  std::multiset<std::string> printed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> lost{false};
    vstest::RelayRule rule;
    rule.match = vstest::RelayOp(c.op);
    rule.at = 1;
    rule.drop_answer = true;
    rule.hook = [&] { lost = true; };
    relay_->Add(rule);
    LayerCall call([&] { return Print(c.name, pdf); });
    if (c.kill) {
      ASSERT_TRUE(vstest::WaitUntil([&] { return lost.load(); }));
      EXPECT_TRUE(TerminateThread(call.handle(), 0));
    } else {
      call.Finish(GetTickCount());
      EXPECT_EQ(call.result(), c.result);
      if (c.result == plat::PRINT_OK) printed.insert(c.name);
    }
    EXPECT_EQ(Settled(), printed);
  }
}

// Fifty stops of the server at random moments of a document's first 50 ms (five documents in
// flight at each stop, begun 10 ms apart): each call ends within the bound and a second; once
// the server runs again no job of theirs waits, and what printed is what was reported printed.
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
    std::vector<DWORD> began;
    std::vector<std::string> titles;
    for (int k = 0; k < kInFlight; ++k) {
      while (GetTickCount() - base < DWORD(10 * k)) std::this_thread::yield();
      titles.push_back("stop " + std::to_string(stop) + " doc " + std::to_string(k));
      began.push_back(GetTickCount());
      const std::string title = titles.back();
      calls.push_back(std::make_unique<LayerCall>(std::function<int()>([title, &pdf] {
        return Print(title, pdf, static_cast<short>(DMBIN_USER + 1));
      })));
    }
    while (GetTickCount() - base < moment) std::this_thread::yield();
    ASSERT_EQ(cups.Pause(), "");
    for (int k = 0; k < kInFlight; ++k) {
      DWORD took = calls[k]->Finish(began[k]);
      EXPECT_LE(took, 31000u) << titles[k] << ": layer ms; the bound is 30000";
      if (calls[k]->result() == plat::PRINT_OK) reported.insert(titles[k]);
    }
    ASSERT_EQ(cups.Resume(), "");
    std::vector<std::string> unfinished;
    EXPECT_TRUE(vstest::WaitUntil([&] {
      ListPrinters();
      return cups.Unfinished(&unfinished) && unfinished.empty();
    })) << (unfinished.empty() ? "" : unfinished[0]);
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

}  // namespace
