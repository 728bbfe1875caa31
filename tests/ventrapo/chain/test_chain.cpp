// A whole batch print run of hundreds of jobs: the list thread fills the job list, then the creation,
// download, print and result stages run at once in their slots against the simulated service,
// which answers some jobs with faults (delays, dropped and cut connections, error statuses,
// refusals), and print onto the embedded printer set through the registered report engine.
// Every job must end once with its own code, be reported once when it is due, be printed at
// most once, and the print-data store must stay within its bounds all along.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "batprnlist.h"
#include "datadownload.h"
#include "datamake.h"
#include "dataprint.h"
#include "debuglog.h"
#include "enginerun_fixture.h"
#include "errorcodes.h"
#include "listrequest.h"
#include "ole.h"
#include "printjob.h"
#include "resultreport.h"
#include "rsidatas.h"
#include "runkit.h"
#include "scenario.h"
#include "service.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "testsupport.h"
#include "threadslot.h"

namespace {

using nlohmann::ordered_json;

const int kListSlot = 1;
const int kStageSlots[] = {2, 3, 4, 5};  // creation, download, print, result
// Under ThreadSanitizer every request's thread and reply buffer costs many times more: the run
// there keeps every kind of job at once, with fewer of each, so that it ends within a minute
// on two cores.
#if defined(__SANITIZE_THREAD__)
const int kJobs = 128;
#else
const int kJobs = 300;
#endif
const auto& kPrinters = vtptest::kRunPrinters;

// What the scenario does to a job, and how the job must end. Jobs take the kinds in turn.
enum Kind {
  kPlain,
  kPolled,         // the creation reply names no file: the registration is polled twice
  kHasFile,        // the list names the data file: no creation request
  kMakeRefused,    // creation "status" -2
  kFinished,       // creation "status" -6: no further stage, never reported
  kNoPrinter,      // a printer the engine does not know
  kBadData,        // print data that is no PDF
  kResultRefused,  // the result reply's "StatusCode" 1
  kResultMinus80,  // the result reply's "StatusCode" -80 is an acceptance
  kLoadDropped,    // the first download's connection is dropped, the client tries again
  kLoadCut,        // the first download's body breaks off, the client tries again
  kMakeSlow,       // the creation reply comes late
  kResultSlow,     // the result reply comes late
  kResultDropped,  // every result request's connection is dropped
  kResult503,      // the result reply comes with HTTP 503, which is not judged
  kNoData,         // the download never has a body: nothing to print
  kPrintedOver,    // "PrnSts" past 32 bits: printed already, never printed again
  kPrintedUnder,   // the same below
  kMadePathLong,   // the creation reply's "filePath" is too long for the job: never sent cut
  // Values with a character that Shift-JIS cannot hold: as "?" they would be sent altered.
  kIdLostA,        // "X<n>" and an emoji: as "X<n>?" it would merge with the next kind's job
  kIdLostB,        // "X<n>" and another emoji
  kStaffLost,      // "TantoNCD" with an emoji: the job fails, reported under its identifier
  kMadePathLost,   // the creation reply's "filePath" with an emoji, a yen sign or a wave dash
  kPrnStsOdd,      // "PrnSts" that is no whole number: printed already, never printed again
  kExact,          // kanji, half-width kana and the full-width tilde: carried as they are
  kKinds
};

// The data file path of kMadePathLong: one byte longer than the job's field.
const std::string kLongPath = "/rsi/" + std::string(251, 'L');

struct Expect {
  int code;  // ErrCode at the end
  bool printed;
  int answered;   // result requests the service answered
  int prnSts;     // the PrnSts those carried
  int creations;  // Batch.action requests
  int downloads;  // UTL805310 requests
};

const Expect kExpect[kKinds] = {
    /* kPlain */ {0, true, 1, 1, 1, 1},
    /* kPolled */ {0, true, 1, 1, 1, 1},
    /* kHasFile */ {0, true, 1, 1, 0, 1},
    /* kMakeRefused */ {173, false, 1, 9, 1, 0},
    /* kFinished */ {0, false, 0, 0, 1, 0},
    /* kNoPrinter */ {95, false, 1, 9, 1, 1},
    /* kBadData */ {96, false, 1, 9, 1, 1},
    /* kResultRefused */ {ERR_RESULT_UNRECORDED, true, 1, 1, 1, 1},
    /* kResultMinus80 */ {0, true, 1, 1, 1, 1},
    /* kLoadDropped */ {0, true, 1, 1, 1, 2},
    /* kLoadCut */ {0, true, 1, 1, 1, 2},
    /* kMakeSlow */ {0, true, 1, 1, 1, 1},
    /* kResultSlow */ {0, true, 1, 1, 1, 1},
    /* kResultDropped */ {ERR_RESULT_UNRECORDED, true, 0, 0, 1, 1},
    /* kResult503 */ {0, true, 1, 1, 1, 1},
    /* kNoData */ {97, false, 1, 9, 1, 2},  // the polling count's two attempts
    /* kPrintedOver */ {0, false, 1, 1, 1, 1},
    /* kPrintedUnder */ {0, false, 1, 1, 1, 1},
    /* kMadePathLong */ {180, false, 1, 9, 1, 0},
    /* kIdLostA */ {182, false, 0, 0, 0, 0},
    /* kIdLostB */ {182, false, 0, 0, 0, 0},
    /* kStaffLost */ {182, false, 1, 9, 0, 0},
    /* kMadePathLost */ {182, false, 1, 9, 1, 0},
    /* kPrnStsOdd */ {0, false, 1, 1, 1, 1},
    /* kExact */ {0, true, 1, 1, 1, 1},
};

// A job the list reports as printed is opened and reported, but not printed again.
bool PrintedBefore(Kind kind) { return kind == kPrintedOver || kind == kPrintedUnder || kind == kPrnStsOdd; }

// A job whose identifier cannot be carried: no identifier names it in the list or anywhere else.
bool IdLost(Kind kind) { return kind == kIdLostA || kind == kIdLostB; }

const char* const kLostPaths[] = {"/rsi/\xF0\x9F\x98\x80.rsi", "/rsi/\xC2\xA5.rsi", "/rsi/\xE3\x80\x9C.rsi"};
const ordered_json kOddPrnSts[] = {true, false, ordered_json::object(), {{"x", "1"}}, "0x1", "\t1", "\n1"};
const char kExactText[] = "\xE6\xBC\xA2\xEF\xBD\xB1\xEF\xBD\x9E";  // kanji, half-width kana, full-width tilde

// Marker entries of the list: done from the start, never requested, never reported.
const struct {
  const char* word;
  int code;
  int before;  // list position
} kMarkers[] = {{"ERROR_CONFLICT", 140, kJobs / 3}, {"INFO_ZANDAKA", 178, 2 * kJobs / 3}};

struct PlannedJob {
  std::string id;
  Kind kind;
  int pages;
  std::string printer;
};

std::vector<PlannedJob> Plan() {
  std::vector<PlannedJob> jobs;
  for (int i = 0; i < kJobs; i++) {
    PlannedJob j;
    j.kind = (Kind)(i % kKinds);
    j.id = "J" + std::to_string(1000 + i);
    if (IdLost(j.kind)) j.id = "X" + std::to_string(i / kKinds) + (j.kind == kIdLostA ? "\xF0\x9F\x98\x80" : "\xF0\x9F\x99\x82");
    j.pages = 1 + i % 3;
    j.printer = j.kind == kNoPrinter ? "Nowhere" : kPrinters[i % 2];
    jobs.push_back(j);
  }
  return jobs;
}

// A rule of the scenario for one job's requests of `prog`, with its answer or fault.
ordered_json Rule(const char* prog, const char* key, const std::string& id, ordered_json answer) {
  answer["match"] = {{"prog", prog}, {key, id}};
  return answer;
}

std::string Scenario(const std::vector<PlannedJob>& plan) {
  ordered_json jobs = ordered_json::array();
  ordered_json rules = ordered_json::array();
  size_t marker = 0;
  for (size_t i = 0; i < plan.size(); i++) {
    while (marker < std::size(kMarkers) && kMarkers[marker].before == (int)i)
      jobs.push_back({{"PrnReqID", kMarkers[marker++].word}});
    const PlannedJob& p = plan[i];
    ordered_json j = {{"PrnReqID", p.id},
                      {"TantoNCD", "T" + p.id},
                      {"PrnName", p.printer},
                      // The numbers the inventory registered: bins 256 and 257, plus 1.
                      {"TrayNo", std::to_string(257 + i % 2)},
                      {"TrayName", i % 2 ? "Lower" : "Upper"},
                      {"Duplex", std::to_string(1 + i % 3)},
                      {"Orientation", std::to_string(1 + i % 2)},
                      {"PrnSts", "0"},
                      {"pdf", {{"pages", p.pages}, {"title", p.id}}}};
    switch (p.kind) {
      case kPolled:
        j["make"] = {{"status", "-4"}};
        j["register"] = ordered_json::array({{{"StatusCode", "0"}}, {{"StatusCode", "1"}}});
        break;
      case kHasFile:
        j["FilePath"] = "/rsi/" + p.id + ".rsi";
        break;
      case kMakeRefused:
        j["make"] = {{"status", "-2"}};
        break;
      case kFinished:
        j["make"] = {{"status", "-6"}};
        break;
      case kBadData:
        j.erase("pdf");
        j["data"] = "<html>busy</html>";
        break;
      case kResultRefused:
        j["result"] = {{"StatusCode", "1"}};
        break;
      case kResultMinus80:
        j["result"] = {{"StatusCode", "-80"}};
        break;
      case kLoadDropped:
        rules.push_back(Rule("UTL805310", "PrnReqID", p.id, {{"drop", true}, {"times", 1}}));
        break;
      case kLoadCut:
        rules.push_back(Rule("UTL805310", "PrnReqID", p.id, {{"cut_at", 40}, {"times", 1}}));
        break;
      case kMakeSlow:
        rules.push_back(Rule("Batch.action", "printid", p.id, {{"delay_ms", 1000}}));
        break;
      case kResultSlow:
        rules.push_back(Rule("UTL805320", "PrnReqID", p.id, {{"delay_ms", 500}}));
        break;
      case kResultDropped:
        rules.push_back(Rule("UTL805320", "PrnReqID", p.id, {{"drop", true}}));
        break;
      case kResult503:
        rules.push_back(
            Rule("UTL805320", "PrnReqID", p.id, {{"status", 503}, {"json", ordered_json{{"StatusCode", "0"}}}}));
        break;
      case kNoData:
        j.erase("pdf");
        j["data"] = "";
        break;
      case kPrintedOver:
        j["PrnSts"] = "4294967297";
        break;
      case kPrintedUnder:
        j["PrnSts"] = "-4294967296";
        break;
      case kMadePathLong:
        j["make"] = {{"status", "1"}, {"filePath", kLongPath}};
        break;
      case kStaffLost:
        j["TantoNCD"] = "T\xF0\x9F\x98\x80";
        break;
      case kMadePathLost:
        j["make"] = {{"status", "1"}, {"filePath", kLostPaths[(i / kKinds) % std::size(kLostPaths)]}};
        break;
      case kPrnStsOdd:
        // Last in its entry: an object there closes an object of the decoder early.
        j.erase("PrnSts");
        j["PrnSts"] = kOddPrnSts[(i / kKinds) % std::size(kOddPrnSts)];
        break;
      case kExact:
        j["TantoNCD"] = std::string("T") + kExactText;
        j["make"] = {{"status", "1"}, {"filePath", "/rsi/" + p.id + kExactText + ".rsi"}};
        break;
      default:
        break;
    }
    jobs.push_back(j);
  }
  return ordered_json{{"jobs", jobs}, {"replies", rules}}.dump();
}

// Watches the print-data store while the stages run. A store is only made when the store held
// fewer than g_RSIDatasMaxCount entries and at most g_RSIDatasMaxSize bytes: so the count never
// passes the limit, and the bytes without the largest entry never pass the size limit.
class StoreWatch {
 public:
  StoreWatch() : thread_([this] { Run(); }) {}
  ~StoreWatch() { Stop(); }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> maxCount{0};
  std::atomic<long long> worstExcess{LLONG_MIN};  // bytes without the largest entry, less the size limit
  std::atomic<bool> full{false};                  // seen without room
  std::atomic<int> samples{0};

 private:
  void Run() {
    while (running_) {
      RSIDatas_Lock();
      size_t largest = 0;
      for (const RSIData& d : RSIDatas)
        if (d.Text != nullptr) largest = std::max(largest, d.BufSize);
      maxCount = std::max(maxCount.load(), g_RSIDatasCount);
      worstExcess = std::max(worstExcess.load(),
                             (long long)g_RSIDatasSize - (long long)largest - (long long)g_RSIDatasMaxSize);
      if (!RSIDatas_HasRoom()) full = true;
      RSIDatas_Unlock();
      samples++;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Checks, while the stages run, that every query of the job list answers what a walk of the
// list in its order finds first (the list answers from an index of the jobs due).
class FindWatch {
 public:
  FindWatch() : thread_([this] { Run(); }) {}
  ~FindWatch() { Stop(); }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<int> compared{0};
  std::atomic<int> mismatches{0};

 private:
  void Run() {
    while (running_) {
      EnterCriticalSection(&g_BatPrnListLock);  // one state of the list for both answers
      for (int kind = 1; kind <= BATPRN_FIND_KIND_MAX; kind++) {
        DataListNode* indexed = nullptr;
        DataListNode* walked = nullptr;
        int a = BatPrnList_Peek(kind, &indexed, nullptr);
        int b = BatPrnList_FindByWalk(kind, &walked);
        if (a != b || indexed != walked) mismatches++;
      }
      LeaveCriticalSection(&g_BatPrnListLock);
      compared++;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  std::atomic<bool> running_{true};
  std::thread thread_;
};

using vtptest::WaitFor;

bool Ended(int slot) { return g_ThreadSlots[slot].Status == 4; }

class Chain : public vtptest::EngineRun {
 protected:
  Chain() : EngineRun(vstest::kThreadClockFactor) {}
  void SetUp() override {
    EngineRun::SetUp();
    // A small store (a document here takes some 4 to 14 KB of it), so that both of its limits
    // decide when the download may go on; set before any thread looks at it.
    g_RSIDatasMaxCount = 4;
    g_RSIDatasMaxSize = 40000;
  }
  void TearDown() override {
    for (int s : {kListSlot, 2, 3, 4, 5}) {
      g_ThreadSlots[s].StopRequest = 1;
      if (g_ThreadSlots[s].hThread.load() != nullptr) {
        EXPECT_TRUE(WaitFor([s] { return Ended(s); }, 120)) << s;
      }
    }
    EngineRun::TearDown();
  }

  void Serve(const std::string& scenario) {
    sim_ = std::make_unique<servicesim::ServiceSim>(servicesim::ParseScenario(scenario, ""));
    for (int s = kListSlot; s <= 5; s++) {
      ThreadSlot& t = g_ThreadSlots[s];
      strcpy(t.ComServer, "127.0.0.1");
      t.ComServer_Port = sim_->port();
      t.ComServer_HttpOrHttps = 0;
      t.ProxyMode = 0;
      t.ConnectTimeOut = 600;
      t.Error_RetryCount = 2;
      t.Error_RetryWaitTime = 1000;
      strcpy(t.UserID, "u1");
      strcpy(t.JobID, "42");
    }
  }

  // The list thread fills the list, as at the start of a run; then the four stages start.
  // Printing is quicker than downloading: the print stage starts once the store has filled up,
  // so that the download meets a full store at least once.
  void StartRun(const std::vector<PlannedJob>& plan, StoreWatch* watch) {
    Serve(Scenario(plan));
    ASSERT_EQ(Make_ThreadGetBatPrnList(kListSlot), 0);
    ASSERT_TRUE(WaitFor([] { return Ended(kListSlot); }, 120));
    ASSERT_EQ(g_ThreadSlots[kListSlot].Result.load(), 0);
    ASSERT_EQ(vtprun::ListJobs().size(), plan.size() + std::size(kMarkers));

    for (int s : kStageSlots) ThreadSlot_Reset(s);
    ASSERT_EQ(Make_ThreadDataMake(2), 0);
    ASSERT_EQ(Make_ThreadDataDownload(3), 0);
    ASSERT_EQ(Make_ThreadComi(5), 0);
    ASSERT_TRUE(WaitFor([&] { return watch->full.load(); }, 120));
    ASSERT_EQ(Make_ThreadDataPrint(4), 0);
  }
  void WaitStagesEnded() {
    for (int s : kStageSlots) ASSERT_TRUE(WaitFor([s] { return Ended(s); }, 240)) << "slot " << s;
  }

  // What reached the service, and what reached the printers, per job.
  struct Seen {
    int creations = 0, downloads = 0, reports = 0, answered = 0;
    std::string userid, loadPath;  // of the last creation and download
    std::vector<std::string> sts, pages;
    std::vector<std::map<std::string, std::string>> prints;
  };
  std::map<std::string, Seen> SeenPerJob(int* lists) const {
    std::map<std::string, Seen> seen;
    *lists = 0;
    for (const servicesim::ServiceRequest& r : sim_->Requests()) {
      if (r.prog == "UTL805210") ++*lists;
      if (r.action == "Batch.action") {
        Seen& s = seen[r.Form("printid")];
        s.creations++;
        s.userid = r.Form("userid");
      }
      if (r.prog == "UTL805310") {
        Seen& s = seen[r.Param("PrnReqID")];
        s.downloads++;
        s.loadPath = r.Param("FilePath");
      }
      if (r.prog == "UTL805320") {
        Seen& s = seen[r.Param("PrnReqID")];
        s.reports++;
        if (r.status != 0) {
          s.answered++;
          s.sts.push_back(r.Param("PrnSts"));
          s.pages.push_back(r.Param("PrnPage"));
        }
      }
    }
    for (const char* printer : kPrinters)
      for (const plat::EmbeddedJob& p : plat::EmbeddedJobs(printer)) {
        auto rec = p.record;
        EXPECT_EQ(rec["printer"], printer);
        seen[rec["title"]].prints.push_back(rec);
      }
    return seen;
  }
};

TEST_F(Chain, HundredsOfJobsThroughEveryStageAtOnce) {
  const std::vector<PlannedJob> plan = Plan();
  StoreWatch watch;
  FindWatch finds;
  StartRun(plan, &watch);
  if (HasFatalFailure()) return;
  WaitStagesEnded();
  if (HasFatalFailure()) return;
  watch.Stop();
  finds.Stop();
  EXPECT_GT(finds.compared, 0);
  EXPECT_EQ(finds.mismatches, 0);

  // The store never went past its bounds.
  EXPECT_GT(watch.samples, 0);
  EXPECT_LE(watch.maxCount, 4);
  EXPECT_LE(watch.worstExcess, 0);
  RSIDatas_Lock();
  EXPECT_EQ(g_RSIDatasCount, 0);  // every document downloaded was taken for printing
  RSIDatas_Unlock();

  // Each job is in the list once, done in every stage that was due, with its own code.
  // Jobs whose identifier cannot be carried keep none: each failed, none merged with another.
  std::map<std::string, BatPrnJob> ended;
  int nameless = 0;
  for (const BatPrnJob& j : vtprun::ListJobs()) {
    if (j.PrnReqID[0] == 0) {
      nameless++;
      EXPECT_EQ(j.ErrCode, 182);
      EXPECT_EQ(j.DataMakeState & j.DataLoadState & j.PrintState & j.ResSendState, BATPRN_STATE_DONE);
      continue;
    }
    EXPECT_TRUE(ended.emplace(j.PrnReqID, j).second) << j.PrnReqID;
  }
  int idLost = 0;
  for (const PlannedJob& p : plan) idLost += IdLost(p.kind);
  EXPECT_EQ(nameless, idLost);
  ASSERT_EQ(ended.size() + nameless, plan.size() + std::size(kMarkers));
  for (const auto& m : kMarkers) {
    EXPECT_EQ(ended[m.word].ErrCode, m.code) << m.word;
    EXPECT_EQ(ended[m.word].ResSendState, BATPRN_STATE_DONE) << m.word;
  }

  int lists = 0;
  std::map<std::string, Seen> seen = SeenPerJob(&lists);
  EXPECT_EQ(lists, 1);
  const std::string log = Log();
  // No request carried a part of a path too long for its job, nor a "?" the service never sent.
  for (const servicesim::ServiceRequest& r : sim_->Requests()) {
    EXPECT_EQ(r.rawBody.find(std::string(64, 'L')), std::string::npos) << r.rawBody;
    for (const auto& fields : {r.form, r.param})
      for (const auto& [key, value] : fields) EXPECT_EQ(value.find('?'), std::string::npos) << key << "=" << value;
  }
  for (const auto& m : kMarkers) {
    const Seen& s = seen[m.word];
    EXPECT_EQ(s.creations + s.downloads + s.reports + (int)s.prints.size(), 0) << m.word;
  }

  for (const PlannedJob& p : plan) {
    SCOPED_TRACE(p.id + " kind " + std::to_string(p.kind));
    const Expect& e = kExpect[p.kind];
    const Seen& s = seen[p.id];
    if (IdLost(p.kind)) {
      EXPECT_EQ(s.creations + s.downloads + s.reports + (int)s.prints.size(), 0);
      continue;
    }
    const BatPrnJob& j = ended[p.id];
    EXPECT_EQ(j.ErrCode, e.code);
    // A printed job the service never recorded is named in the log.
    EXPECT_EQ(vstest::CountLines(log, "結果未送信 PrnReqID=" + p.id + "\r"), e.code == ERR_RESULT_UNRECORDED ? 1 : 0);
    // Failed by the list: no stage but the result report takes it.
    EXPECT_EQ(j.DataMakeState, p.kind == kStaffLost ? BATPRN_STATE_WAIT : BATPRN_STATE_DONE);
    EXPECT_EQ(j.ResSendState, BATPRN_STATE_DONE);
    EXPECT_EQ(s.creations, e.creations);
    EXPECT_EQ(s.downloads, e.downloads);
    if (p.kind == kExact) {
      EXPECT_EQ(s.userid, std::string("T") + kExactText);
      EXPECT_EQ(s.loadPath, "/rsi/" + p.id + kExactText + ".rsi");
    }
    // Reported exactly once when due (a dropped report is tried by the client as often as the
    // slot allows, and none of them was answered).
    EXPECT_EQ(s.answered, e.answered);
    EXPECT_EQ(s.reports, p.kind == kResultDropped ? 2 : e.answered);
    for (size_t k = 0; k < s.sts.size(); k++) {
      EXPECT_EQ(s.sts[k], std::to_string(e.prnSts));
      if (e.printed) {
        EXPECT_EQ(s.pages[k], std::to_string(p.pages));
      }
    }
    // Printed at most once, and then with its own pages on its own printer.
    ASSERT_EQ(s.prints.size(), e.printed ? 1u : 0u);
    if (e.printed) {
      EXPECT_EQ(j.PrnPage, p.pages);
      auto rec = s.prints[0];
      EXPECT_EQ(rec["printer"], p.printer);
      EXPECT_EQ(rec["pages"], std::to_string(p.pages));
    }
  }
}

// The run stopped as the front thread stops it, a third of the way: creation, download and
// print end after the job at hand, the result stage reports every job whose printing has ended
// (printed or failed) and only then ends. No printed document is left unreported, none is
// reported twice, and what no stage finished (also what the stop cut short) stays unreported.
TEST_F(Chain, AStopMidRunLeavesNoPrintedJobUnreported) {
  const std::vector<PlannedJob> plan = Plan();
  StoreWatch watch;
  FindWatch finds;
  StartRun(plan, &watch);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([this] {
    int answered = 0;
    for (const servicesim::ServiceRequest& r : sim_->Requests())
      answered += r.prog == "UTL805320" && r.status != 0;
    return answered >= kJobs / 3;
  }, 240));
  for (int s : kStageSlots) g_ThreadSlots[s].StopRequest = 1;
  WaitStagesEnded();
  if (HasFatalFailure()) return;
  finds.Stop();
  EXPECT_GT(finds.compared, 0);
  EXPECT_EQ(finds.mismatches, 0);

  DataListNode* ref = nullptr;
  EXPECT_EQ(BatPrnList_Peek(BATPRN_FIND_RESULT_FINISHED, &ref, nullptr), 0);  // nothing due is left
  EXPECT_EQ(BatPrnList_Peek(BATPRN_FIND_IN_WORK, &ref, nullptr), 0);
  int lists = 0;
  std::map<std::string, Seen> seen = SeenPerJob(&lists);
  std::map<std::string, BatPrnJob> ended;
  for (const BatPrnJob& j : vtprun::ListJobs()) ended[j.PrnReqID] = j;
  int printed = 0, unreported = 0;
  for (const PlannedJob& p : plan) {
    SCOPED_TRACE(p.id + " kind " + std::to_string(p.kind));
    const BatPrnJob& j = ended[p.id];
    const Seen& s = seen[p.id];
    ASSERT_LE(s.prints.size(), 1u);
    if (IdLost(p.kind)) {
      // Named by nothing: never requested, printed or reported.
      EXPECT_EQ(s.creations + s.downloads + s.reports + (int)s.prints.size(), 0);
      continue;
    }
    printed += (int)s.prints.size();
    if (p.kind == kFinished && j.DataMakeState == BATPRN_STATE_DONE) {
      // Declared finished by the service: never printed nor reported.
      EXPECT_EQ(s.reports + (int)s.prints.size(), 0);
      continue;
    }
    if (j.ResSendState == BATPRN_STATE_DONE) {
      // Reported once: answered once, or tried and never answered when every report is dropped.
      EXPECT_EQ(s.answered, p.kind == kResultDropped ? 0 : 1);
      EXPECT_EQ(s.reports, p.kind == kResultDropped ? 2 : 1);
      for (const std::string& sts : s.sts) EXPECT_EQ(sts, s.prints.empty() && !PrintedBefore(p.kind) ? "9" : "1");
    } else {
      // Not finished by any stage: neither printed nor reported, and not failed but for the
      // stop's own cut (a request cancelled, ended by force, or a download that no longer
      // waited for room in the store).
      unreported++;
      EXPECT_EQ(s.reports, 0);
      EXPECT_TRUE(s.prints.empty());
      EXPECT_THAT(j.ErrCode, ::testing::AnyOf(0, -9, -10, 32));
      EXPECT_NE(j.PrintState, BATPRN_STATE_DONE);
    }
  }
  EXPECT_GT(printed, 0);
  EXPECT_GT(unreported, 0);  // the stop did cut the run short
}

}  // namespace
