// The print stage against a recording engine: what reaches the engine for each job, the codes a
// job ends with, and how the job loop ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batprnlist.h"
#include "dataprint.h"
#include "debuglog.h"
#include "enginedouble.h"
#include "logtext.h"
#include "rsidatas.h"
#include "runkit.h"
#include "sharedmem.h"
#include "testsupport.h"
#include "threadslot.h"
#include "waituntil.h"

namespace {

using vstest::EngineState;
using vstest::Sjis;

const int SLOT = 4;

BatPrnJob DueJob(const std::string& id) {
  BatPrnJob j;
  memset(&j, 0, sizeof(j));
  snprintf(j.PrnReqID, sizeof(j.PrnReqID), "%s", id.c_str());
  snprintf(j.PrnName, sizeof(j.PrnName), "Office A4");
  j.TrayNo = 2;
  snprintf(j.TrayName, sizeof(j.TrayName), "Lower");
  j.DataMakeState = BATPRN_STATE_DONE;
  j.PathRegState = BATPRN_STATE_DONE;
  j.DataLoadState = BATPRN_STATE_DONE;
  snprintf(j.Title, sizeof(j.Title), "title of %s", id.c_str());
  return j;
}

class PrintStage : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder(folder().c_str());
    SharedMem_Init();
    ThreadSlots_Clear();
    CoInitialize(nullptr);
    state_.printers = {{"Office A4", 1, 2, 7}, {"経理部_A", 1, 1, 0}};
    engine_ = std::make_unique<vstest::EngineDouble>(&state_);
  }
  void TearDown() override {
    engine_.reset();
    CoUninitialize();
    SharedMem_Term();
    SetDebugLogFolder("");
  }
  std::string folder() const { return dir_.path() + "/"; }

  // A job whose data has been downloaded: in the list, its data in the store.
  void Add(const BatPrnJob& job, bool withData = true) {
    if (withData) {
      std::string data = std::string("%PDF-1.4 data of ") + job.PrnReqID;
      RSIDatas_Lock();
      ASSERT_EQ(RSIDatas_Store(job.PrnReqID, data.data(), data.size()), 0);
      RSIDatas_Unlock();
    }
    BatPrnList_Add(&job);
  }
  // A fresh run of the stage over this one job; the job as it was written back.
  BatPrnJob RunOne(const BatPrnJob& job) {
    SharedMem_Reset();
    state_.calls.clear();
    state_.printOuts.clear();
    state_.opened.clear();
    Add(job);
    EXPECT_EQ(DataPrintMain(SLOT), 0);
    return vtprun::ListJobs().at(0);
  }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  vstest::TempDir dir_;
  vstest::ScopedEnv root_{"VS_PLAT_ROOT", dir_.path() + "/root"};
  EngineState state_;
  std::unique_ptr<vstest::EngineDouble> engine_;
};

TEST_F(PrintStage, PrintsADownloadedJobWithItsSettingsAndRestoresThePrinter) {
  BatPrnJob job = DueJob("REQ-1");
  snprintf(job.PrnName, sizeof(job.PrnName), "office a4");  // case differs from the engine's
  snprintf(job.Title, sizeof(job.Title), "%s", Sjis("請求書 %s%n%d").c_str());
  job.Duplex = 2;
  job.Orientation = 2;
  job.TrayNo = 2;
  Add(job);
  RSIDatas_Lock();
  char* text = nullptr;
  ASSERT_EQ(RSIDatas_Find("REQ-1", &text), 0);
  std::string stored = text;
  RSIDatas_Unlock();

  EXPECT_EQ(DataPrintMain(SLOT), 0);

  BatPrnJob out = vtprun::ListJobs().at(0);
  EXPECT_EQ(out.ErrCode, 0);
  EXPECT_EQ(out.PrintState, BATPRN_STATE_DONE);
  EXPECT_EQ(out.PrnPage, 3);
  EXPECT_EQ(out.ErrTime.wYear, 0);
  EXPECT_NE(out.PrintStart.wYear, 0);
  EXPECT_NE(out.PrintEnd.wYear, 0);
  EXPECT_GE(out.OpenPrintMs, out.OpenMs);
  EXPECT_EQ(out.PrintMs, out.OpenPrintMs - out.OpenMs);
  EXPECT_EQ(out.ResSendState, 0);

  ASSERT_EQ(state_.opened.size(), 1u);
  EXPECT_EQ(state_.opened[0], stored);  // the store's Base64 text, unchanged
  ASSERT_EQ(state_.printOuts.size(), 1u);
  const vstest::PrintOutCall& p = state_.printOuts[0];
  EXPECT_EQ(p.printer, "office a4");
  EXPECT_EQ(p.name, "REQ-1");
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.printMode, 0);
  EXPECT_EQ(p.printers[0].source, 1);
  EXPECT_EQ(p.printers[0].duplex, 2);
  EXPECT_EQ(p.printers[0].orientation, 2);
  // The other printer is not touched.
  EXPECT_EQ(p.printers[1].source, 0);
  EXPECT_EQ(p.printers[1].duplex, 1);

  // Duplex and orientation go back; tray and print mode stay as set.
  EXPECT_EQ(state_.printers[0].duplex, 1);
  EXPECT_EQ(state_.printers[0].orientation, 2);
  EXPECT_EQ(state_.printers[0].source, 1);
  EXPECT_EQ(state_.printMode, 0);
  EXPECT_EQ(state_.Count("call CloseDocument"), 1);

  // The data left the store; the engine instance was made once and released.
  EXPECT_EQ(g_RSIDatasCount, 0);
  EXPECT_EQ(g_RSIDatasSize, 0u);
  EXPECT_EQ(state_.created, 1);
  EXPECT_EQ(state_.liveObjects, 0);
  EXPECT_NE(g_ThreadSlots[SLOT].StartTime.wYear, 0);
  EXPECT_NE(g_ThreadSlots[SLOT].EndTime.wYear, 0);

  std::string log = Log();
  EXPECT_NE(log.find("請求書 %s%n%d OpenDocument開始"), std::string::npos);
  EXPECT_NE(log.find("PaperName=A4 210 x 297 mm PaperSize=9 (A4) PaperLength=2970 PaperWidth=2100 "),
            std::string::npos);
  EXPECT_NE(log.find("Keywords=" + std::string(64, 'k') + " "), std::string::npos);
  EXPECT_EQ(log.find(std::string(65, 'k')), std::string::npos);
  EXPECT_NE(log.find("プリンターモード変更 規定値:PrintMode=5 Duplex=1 Orientation=2  "
                     "指定:PrintMode=0 Duplex=2 Orientation=2  変更後:PrintMode=0 Duplex=2 Orientation=2"),
            std::string::npos);
}

TEST_F(PrintStage, TrayRule) {
  struct Case {
    int32_t trayNo;
    std::string trayName;  // UTF-8
    int sourceAtPrint;     // -1 also: no print (then the job fails with 176)
    bool put;
  } cases[] = {
      {1, "トレイ情報無し", 7, false},   // the printer's own tray is kept
      {1, "上段", 0, true},             // bin 0 of any other tray name
      {1, "トレイ情報無し ", 0, true},  // the name must match exactly
      {3, "トレイ情報無し", 2, true},
      {2, "Lower", 1, true},
      {258, "Lower", 257, true},
      {32768, "Last", 32767, true},     // the highest bin a 16-bit DefaultSource holds
      {0, "", -1, true},                // no tray in the entry: -1, the printer's own tray
      // Numbers no bin can have: no put, no print, instead of another bin or an overflow.
      {-1, "Tray", -1, false},
      {32769, "Tray", -1, false},
      {65537, "Tray", -1, false},
      {INT32_MIN, "Tray", -1, false},
      {INT32_MAX, "Tray", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trayName + " " + std::to_string(c.trayNo));
    state_.printers[0].source = 7;
    BatPrnJob job = DueJob("T");
    job.TrayNo = c.trayNo;
    snprintf(job.TrayName, sizeof(job.TrayName), "%s", Sjis(c.trayName).c_str());
    BatPrnJob out = RunOne(job);
    bool fails = !c.put && c.sourceAtPrint == -1;
    EXPECT_EQ(out.ErrCode, fails ? 176 : 0);
    ASSERT_EQ(state_.printOuts.size(), fails ? 0u : 1u);
    if (!fails) {
      EXPECT_EQ(state_.printOuts[0].printers[0].source, c.sourceAtPrint);
    }
    EXPECT_EQ(state_.Count("put DefaultSource[0]=" + std::to_string(int64_t{c.trayNo} - 1)),
              c.put ? 1 : 0);
  }
}

TEST_F(PrintStage, DuplexAndOrientationAreSetOnlyForKnownValuesAndRestored) {
  struct Case {
    int duplex, orientation;
    int duplexAtPrint, orientationAtPrint;
  } cases[] = {
      {0, 0, 1, 2}, {4, 3, 1, 2}, {-1, 5, 1, 2}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.duplex) + "/" + std::to_string(c.orientation));
    BatPrnJob job = DueJob("D");
    job.Duplex = c.duplex;
    job.Orientation = c.orientation;
    BatPrnJob out = RunOne(job);
    EXPECT_EQ(out.ErrCode, 0);
    ASSERT_EQ(state_.printOuts.size(), 1u);
    EXPECT_EQ(state_.printOuts[0].printers[0].duplex, c.duplexAtPrint);
    EXPECT_EQ(state_.printOuts[0].printers[0].orientation, c.orientationAtPrint);
    EXPECT_EQ(state_.printers[0].duplex, 1);
    EXPECT_EQ(state_.printers[0].orientation, 2);
  }
}

TEST_F(PrintStage, PrintModeFollowsTheSwitchFileForEveryJob) {
  for (bool withFile : {false, true}) {
    SCOPED_TRACE(withFile ? "PrintMode1.sw" : "no switch file");
    if (withFile) vstest::WriteFile(dir_.file("PrintMode1.sw"), "");
    SharedMem_Reset();
    state_.printOuts.clear();
    state_.calls.clear();
    state_.printMode = 5;
    Add(DueJob("M1"));
    Add(DueJob("M2"));
    EXPECT_EQ(DataPrintMain(SLOT), 0);
    int want = withFile ? 1 : 0;
    EXPECT_EQ(state_.Count("put PrintMode=" + std::to_string(want)), 2);
    ASSERT_EQ(state_.printOuts.size(), 2u);
    EXPECT_EQ(state_.printOuts[0].printMode, want);
    EXPECT_EQ(state_.printOuts[1].printMode, want);
  }
}

TEST_F(PrintStage, PrintOutResults) {
  struct Case {
    int result;
    int errCode;
  } cases[] = {{0, 0}, {-12, 0}, {-103, 0}, {-1, 176}, {1, 176}, {-102, 176}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    state_.printOutResult = c.result;
    BatPrnJob job = DueJob("R");
    job.Duplex = 2;
    BatPrnJob out = RunOne(job);
    EXPECT_EQ(out.ErrCode, c.errCode);
    EXPECT_EQ(out.PrintState, BATPRN_STATE_DONE);
    EXPECT_NE(out.PrintEnd.wYear, 0);
    // A failed print is closed once after printing and again for the error.
    EXPECT_EQ(state_.Count("call CloseDocument"), c.errCode ? 2 : 1);
    EXPECT_EQ(state_.printers[0].duplex, 1);
  }
}

TEST_F(PrintStage, JobPrintedBeforeIsSetUpButNotPrinted) {
  BatPrnJob job = DueJob("S");
  job.PrnSts = 2;
  job.TrayNo = 3;
  BatPrnJob out = RunOne(job);
  EXPECT_EQ(out.ErrCode, 0);
  EXPECT_EQ(out.PrnPage, 3);
  EXPECT_TRUE(state_.printOuts.empty());
  EXPECT_EQ(state_.Count("put DefaultSource[0]=2"), 1);
  EXPECT_EQ(state_.Count("call CloseDocument"), 1);
  EXPECT_EQ(vstest::CountLines(Log(), "印刷実績があるので、PrintOut()を実行しない = 2"), 1);
}

TEST_F(PrintStage, MissingDataFailsTheJobAndTheNextOneStillPrints) {
  Add(DueJob("GONE"), false);
  Add(DueJob("HERE"));
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  EXPECT_EQ(jobs[0].ErrCode, 97);
  EXPECT_NE(jobs[0].ErrTime.wYear, 0);
  EXPECT_EQ(jobs[0].PrintState, BATPRN_STATE_DONE);
  EXPECT_EQ(jobs[1].ErrCode, 0);
  // The missing job never reached the engine's document; its close still happened.
  EXPECT_EQ(state_.opened.size(), 1u);
  EXPECT_EQ(state_.calls.at(0), "call CloseDocument");
  ASSERT_EQ(state_.printOuts.size(), 1u);
  EXPECT_EQ(state_.printOuts[0].name, "HERE");
}

TEST_F(PrintStage, PrinterLookup) {
  state_.printers = {{"Dup", 1, 1, 0}, {"DUP", 1, 1, 0}, {"ア社", 1, 1, 0}, {"経理部_a", 1, 1, 0}};
  struct Case {
    std::string name;  // UTF-8
    int errCode;
    int index;  // printer that is set up
  } cases[] = {
      {"dup", 0, 0},       // the first of two equal names
      {"経理部_A", 0, 3},  // single-byte letters fold
      // ヂ (83 61) differs from ア (83 41) only in a trail byte that would fold as a letter.
      {"ヂ社", 95, -1},
      {"Nowhere", 95, -1},
      {"", 95, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& p : state_.printers) p.source = 0;
    BatPrnJob job = DueJob("P");
    snprintf(job.PrnName, sizeof(job.PrnName), "%s", Sjis(c.name).c_str());
    job.TrayNo = 4;
    BatPrnJob out = RunOne(job);
    EXPECT_EQ(out.ErrCode, c.errCode);
    EXPECT_EQ(state_.printOuts.size(), c.errCode ? 0u : 1u);
    for (int i = 0; i < (int)state_.printers.size(); i++)
      EXPECT_EQ(state_.printers[i].source, i == c.index ? 3 : 0) << "printer " << i;
    if (c.errCode) {
      EXPECT_EQ(state_.Count("call CloseDocument"), 1);
    }
  }
  EXPECT_EQ(Sjis("ア"), "\x83\x41");
  EXPECT_EQ(Sjis("ヂ"), "\x83\x61");
}

TEST_F(PrintStage, AFailingEngineCallFailsTheJobWithItsStepsCode) {
  struct Case {
    std::string call;
    bool null;  // answers a null object instead of failing
    int errCode;
  } cases[] = {
      {"call OpenBase64Document", false, 96},
      {"get Document", true, 96},
      {"get AllPages", false, 96},
      {"get Printers", false, 95},
      {"get Count", false, 95},
      {"get Item", true, 95},
      {"get PrinterName", false, 95},
      {"put DefaultSource", false, 176},
      {"get PrintMode", false, 176},
      {"put PrintMode", false, 176},
      {"get Duplex", false, 176},
      {"put Duplex", false, 176},
      {"put Orientation", false, 176},
      {"get PaperName", false, 176},
      {"get Flags", false, 176},
      {"get Keywords", false, 176},
      {"call PrintOut", false, 176},
      {"call CloseDocument", false, 0},  // after printing: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    SharedMem_Reset();
    state_.calls.clear();
    state_.printOuts.clear();
    state_.printers[0].duplex = 1;
    state_.printers[0].orientation = 2;
    (c.null ? state_.nullOnce : state_.failOnce) = {c.call};
    BatPrnJob job = DueJob("F1");
    job.Duplex = 2;
    job.Orientation = 1;
    Add(job);
    Add(DueJob("F2"));
    EXPECT_EQ(DataPrintMain(SLOT), 0);
    std::vector<BatPrnJob> jobs = vtprun::ListJobs();
    EXPECT_EQ(jobs[0].ErrCode, c.errCode);
    EXPECT_EQ(jobs[0].PrintState, BATPRN_STATE_DONE);
    EXPECT_EQ(jobs[0].ErrTime.wYear != 0, c.errCode == 96);
    // The thread goes on: the next job prints.
    EXPECT_EQ(jobs[1].ErrCode, 0);
    EXPECT_EQ(jobs[1].PrintState, BATPRN_STATE_DONE);
    // A failed job is closed after its failure; the printer keeps its own duplex and
    // orientation for the jobs that follow.
    if (c.errCode) {
      auto fail = std::find_if(state_.calls.begin(), state_.calls.end(),
                               [&](const std::string& call) { return call.rfind(c.call, 0) == 0; });
      ASSERT_NE(fail, state_.calls.end());
      EXPECT_NE(std::find(fail, state_.calls.end(), "call CloseDocument"), state_.calls.end());
    }
    EXPECT_EQ(state_.printers[0].duplex, 1);
    EXPECT_EQ(state_.printers[0].orientation, 2);
    EXPECT_EQ(state_.liveObjects, 0);
    EXPECT_TRUE(state_.failOnce.empty() && state_.nullOnce.empty()) << "the member was never called";
  }
}

TEST_F(PrintStage, WithoutAnEngineEveryDueJobFailsWith99) {
  engine_.reset();
  Add(DueJob("N1"));
  Add(DueJob("N2"));
  BatPrnJob marker = DueJob("ERROR_ZEIMU");
  marker.ErrCode = 150;
  marker.PrintState = marker.ResSendState = BATPRN_STATE_DONE;
  Add(marker, false);
  EXPECT_EQ(DataPrintMain(SLOT), 99);
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(jobs[i].ErrCode, 99);
    EXPECT_EQ(jobs[i].PrintState, BATPRN_STATE_DONE);
    EXPECT_NE(jobs[i].ErrTime.wYear, 0);
  }
  EXPECT_EQ(jobs[2].ErrCode, 150);
  EXPECT_EQ(jobs[2].ErrTime.wYear, 0);
  // Their data is gone from the store, so the download stage is not held up.
  EXPECT_EQ(g_RSIDatasCount, 0);
  // Both are now due for the result report.
  DataListNode* ref;
  int32_t uqid;
  EXPECT_EQ(BatPrnList_Take(BATPRN_FIND_RESULT, &ref, &uqid), -1);
  EXPECT_EQ(BatPrnList_Take(BATPRN_FIND_RESULT, &ref, &uqid), -1);
  EXPECT_EQ(BatPrnList_Take(BATPRN_FIND_RESULT, &ref, &uqid), 0);
}

TEST_F(PrintStage, StopRequestTakesEffectAfterTheJobIsWrittenBack) {
  state_.onPrintOut = [] { g_ThreadSlots[SLOT].StopRequest = 1; };
  Add(DueJob("S1"));
  Add(DueJob("S2"));
  EXPECT_EQ(DataPrintMain(SLOT), 0);
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  EXPECT_EQ(jobs[0].PrintState, BATPRN_STATE_DONE);
  EXPECT_EQ(jobs[0].ErrCode, 0);
  EXPECT_EQ(jobs[1].PrintState, 0);
  EXPECT_EQ(state_.printOuts.size(), 1u);
  EXPECT_EQ(g_RSIDatasCount, 1);  // the next job's data waits in the store
  EXPECT_EQ(state_.liveObjects, 0);
}

TEST_F(PrintStage, ThreadWaitsForDownloadsThenEnds) {
  vstest::FastClock fast(vstest::kThreadClockFactor);
  Add(DueJob("A"));
  BatPrnJob later = DueJob("B");
  later.DataLoadState = 0;  // still to be downloaded
  BatPrnList_Add(&later);

  ASSERT_EQ(Make_ThreadDataPrint(SLOT), 0);
  EXPECT_NE(g_ThreadSlots[SLOT].hThread.load(), nullptr);
  ASSERT_TRUE(vstest::WaitUntil([] { return vtprun::ListJobs().at(0).PrintState == BATPRN_STATE_DONE; }));
  Sleep(1000);  // a layer second: the stage keeps polling for the job on its way
  EXPECT_EQ(g_ThreadSlots[SLOT].Status.load(), 2);

  // The download stage delivers B.
  DataListNode* ref;
  int32_t uqid;
  ASSERT_EQ(BatPrnList_Take(BATPRN_FIND_LOAD, &ref, &uqid), -1);
  BatPrnJob b;
  ASSERT_EQ(BatPrnList_Read(ref, &b, uqid), 0);
  std::string data = "%PDF-1.4 data of B";
  RSIDatas_Lock();
  ASSERT_EQ(RSIDatas_Store("B", data.data(), data.size()), 0);
  RSIDatas_Unlock();
  b.DataLoadState = BATPRN_STATE_DONE;
  ASSERT_EQ(BatPrnList_Write(ref, &b, uqid), 0);

  ASSERT_TRUE(vstest::WaitUntil([] { return g_ThreadSlots[SLOT].Status.load() == 4; }));
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  EXPECT_EQ(jobs[1].ErrCode, 0);
  EXPECT_EQ(jobs[1].PrintState, BATPRN_STATE_DONE);
  EXPECT_EQ(state_.printOuts.size(), 2u);
  EXPECT_GE(g_ThreadSlots[SLOT].ElapsedTime, 1000);
  EXPECT_EQ(vstest::CountLines(
                Log(), "DataPrintスレッド 作成するデータもなく、ダウンロードするデータもなく、印刷するデータも無い為終了"),
            1);
}

}  // namespace
