// The batch print run's four stage threads (creation, download, print, result report) with a job
// list of 1,000 and of 10,000 small jobs, against the simulated service run as a program of its
// own: the CPU time of this process per job at 10,000 against that at 1,000 (goal: 1.2 at most).
// The stages poll the job list every millisecond, so a query that cost in proportion to the
// list's length would make every job dearer as the list grows.
//
// The layer's clock runs 20 times faster than real time (every wait of the stages and of the
// sub-thread runner shrinks alike), so that 10,000 jobs take minutes, not hours. Sizes alternate
// in the turns (which one goes first alternates too); the figures are medians of the turns.
// After every run every job must have been printed and reported once without an error.
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../benchpair.h"
#include "../serviceprocess.h"
#include "../stagerig.h"
#include "batprnlist.h"
#include "datadownload.h"
#include "datamake.h"
#include "dataprint.h"
#include "debuglog.h"
#include "listrequest.h"
#include "ole.h"
#include "printjob.h"
#include "resultreport.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "platform.h"
#include "threadslot.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kPrinter[] = "Office A4";
const int kListSlot = 1;
const int kStageSlot[] = {2, 3, 4, 5};
int (*const kStarter[])(int) = {Make_ThreadDataMake, Make_ThreadDataDownload, Make_ThreadDataPrint,
                                Make_ThreadComi};
int g_Small = 1000;
int g_Large = 10000;
const double kClockFactor = 20;

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct RunFigures {
  double cpuPerJob = 0;   // seconds of CPU time of this process per job
  double wallPerJob = 0;  // real seconds per job
};

// The layer's root with the report engine registered and the printer set up, kept for every run.
class Rig {
 public:
  bool Start(std::string* why) {
    char tmpl[] = "/tmp/stagescale.XXXXXX";
    if (!mkdtemp(tmpl)) return Fail(why, "no temporary folder");
    root_ = tmpl;
    return bench::StageRig_Start(root_, kPrinter, &engine_, why);
  }

  ~Rig() {
    bench::StageRig_Stop(&engine_);
    SetDebugLogFolder("");
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }

  // One run of `jobs` jobs: the list filled by the list thread, then the four stages started in
  // fresh slots as the front thread starts them, timed until the last has ended.
  bool Run(int jobs, RunFigures* out, std::string* why) {
    std::string folder = root_ + "/run" + std::to_string(runs_++);
    std::filesystem::create_directories(folder);
    bench::ServiceProcess service;
    if (!service.Start(VS_SERVICESIM_BIN, folder, Scenario(jobs), why)) return false;
    bench::StageRig_PointSlots(service.port(), 600);

    ThreadSlot_Reset(kListSlot);
    if (Make_ThreadGetBatPrnList(kListSlot) != 0 || !bench::StageRig_WaitEnded(kListSlot, 600 * 1000.0))
      return Fail(why, "the list request did not end");
    int listed = 0;
    BatPrnList_Stats(nullptr, &listed, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (g_ThreadSlots[kListSlot].Result != 0 || listed != jobs)
      return Fail(why, "the list holds " + std::to_string(listed) + " jobs");

    Clock::time_point wall = Clock::now();
    double cpu = CpuSeconds();
    for (int i = 0; i < 4; ++i) {
      ThreadSlot_Reset(kStageSlot[i]);
      if (kStarter[i](kStageSlot[i]) != 0) return Fail(why, "a stage thread did not start");
    }
    for (int slot : kStageSlot)
      if (!bench::StageRig_WaitEnded(slot, 60.0 * 60 * 1000)) return Fail(why, "the stages did not end within an hour");
    out->cpuPerJob = (CpuSeconds() - cpu) / jobs;
    out->wallPerJob = SecondsSince(wall) / jobs;
    return Check(jobs, service.recordPath(), why);
  }

 private:
  static std::string Scenario(int jobs) {
    std::string s = R"({"jobs":[)";
    char entry[256];
    for (int i = 0; i < jobs; ++i) {
      snprintf(entry, sizeof(entry),
               R"(%s{"PrnReqID":"S%05d","PrnName":"%s","TrayNo":"1","TrayName":"トレイ情報無し",)"
               R"("Duplex":"1","Orientation":"1","pdf":{"pages":1}})",
               i ? "," : "", i + 1, kPrinter);
      s += entry;
    }
    return s + "]}";
  }

  // Every job printed and reported once, without an error; the printed files go.
  bool Check(int jobs, const std::string& record, std::string* why) {
    int bad = 0;
    std::string first;
    EnterCriticalSection(&g_BatPrnListLock);
    for (DataListNode* rec = g_BatPrnList; rec; rec = rec->next) {
      const BatPrnJob* j = static_cast<const BatPrnJob*>(rec->data);
      if (j && (j->ErrCode != 0 || j->PrintState != BATPRN_STATE_DONE || j->ResSendState != BATPRN_STATE_DONE)) {
        if (bad++ == 0)
          first = std::string(j->PrnReqID) + " code " + std::to_string(j->ErrCode) + " states " +
                  std::to_string(j->DataMakeState) + std::to_string(j->DataLoadState) +
                  std::to_string(j->PrintState) + std::to_string(j->ResSendState);
      }
    }
    LeaveCriticalSection(&g_BatPrnListLock);
    if (bad != 0) return Fail(why, std::to_string(bad) + " jobs did not end well, the first " + first);
    // The service records a request as it answers it: the last may follow the run by a moment.
    int reports = 0;
    for (Clock::time_point t0 = Clock::now(); SecondsSince(t0) < 10; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      std::ifstream in(record);
      std::string line;
      reports = 0;
      while (std::getline(in, line)) reports += line.find(R"("prog":"UTL805320")") != std::string::npos;
      if (reports >= jobs) break;
    }
    if (reports != jobs) return Fail(why, std::to_string(reports) + " result reports");
    size_t printed = plat::EmbeddedJobs(kPrinter).size();
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator(plat::EmbeddedPrinterFolder(), ec)) {
      if (!dir.is_directory()) continue;
      for (const auto& job : std::filesystem::directory_iterator(dir.path(), ec)) std::filesystem::remove(job.path(), ec);
    }
    if (printed != static_cast<size_t>(jobs)) return Fail(why, std::to_string(printed) + " jobs printed");
    return true;
  }

  static bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  std::string root_;
  std::unique_ptr<vtprun::ReportEngine> engine_;
  int runs_ = 0;
};

Rig* g_Rig = nullptr;

void BM_StageRun(benchmark::State& state) {
  RunFigures f;
  std::string why;
  for (auto _ : state) {
    if (!g_Rig->Run(static_cast<int>(state.range(0)), &f, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.counters["cpu_ms_per_job"] = f.cpuPerJob * 1e3;
  state.counters["wall_ms_per_job"] = f.wallPerJob * 1e3;
}
BENCHMARK(BM_StageRun)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  int reps = 3;
  // --reps=N turns of each size; --small=N and --large=N change the sizes of the ratio's runs.
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--reps=", 7) == 0) reps = std::max(1, atoi(argv[i] + 7));
    if (strncmp(argv[i], "--small=", 8) == 0) g_Small = std::max(1, atoi(argv[i] + 8));
    if (strncmp(argv[i], "--large=", 8) == 0) g_Large = std::max(1, atoi(argv[i] + 8));
  }
  FILE* out = benchpair::RatioStream(argc, argv);
  benchmark::Initialize(&argc, argv);
  plat::SetClockFactor(kClockFactor);
  Rig rig;
  std::string why;
  if (!rig.Start(&why)) {
    fprintf(stderr, "set-up failed: %s\n", why.c_str());
    return 1;
  }
  g_Rig = &rig;
  benchmark::RunSpecifiedBenchmarks();

  std::vector<double> small, large, smallWall, largeWall;
  for (int i = 0; i < reps; ++i) {
    for (int k = 0; k < 2; ++k) {
      int jobs = (i + k) % 2 == 0 ? g_Small : g_Large;
      RunFigures f;
      if (!rig.Run(jobs, &f, &why)) {
        fprintf(stderr, "run of %d jobs failed: %s\n", jobs, why.c_str());
        return 1;
      }
      (jobs == g_Small ? small : large).push_back(f.cpuPerJob);
      (jobs == g_Small ? smallWall : largeWall).push_back(f.wallPerJob);
    }
  }
  const double s = benchpair::Median(small), l = benchpair::Median(large);
  fprintf(out, "\nCPU time per job, medians of %d turns each (goal: 1.20x at most):\n", reps);
  const std::string label = "stage threads, " + std::to_string(g_Large) + " jobs / " + std::to_string(g_Small) + " jobs";
  fprintf(out, "%-56s %6.2fx  (%.2f ms at %d jobs, %.2f ms at %d jobs; wall %.2f / %.2f ms per job)\n",
          label.c_str(), l / s, l * 1e3, g_Large, s * 1e3, g_Small,
          benchpair::Median(largeWall) * 1e3, benchpair::Median(smallWall) * 1e3);
  fflush(out);
  benchmark::Shutdown();
  return 0;
}
