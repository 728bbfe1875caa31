// A batch print run's four stage threads (creation with its path registration, download, print,
// result report) against a sequential reference measured in the same run: the same requests,
// made with the same request client, and the same print code and report engine, one job after
// another with no thread of its own. The service answers every request of one kind after a
// fixed delay; the documents print to the embedded printer set.
//
// From the reference's time per job in each stage:
//   floor = jobs x the slowest stage + one job's way through the other stages
//   ideal gain = the stages' sum / the slowest stage
// and reported: control wall time / floor (goal 1.15 or less), and (reference wall time /
// control wall time) / ideal gain (goal 0.85 or more), medians of the repetitions, which take
// turns in order so that a busy machine weighs on both alike. Then the peak resident memory of
// a run with bigger documents, in a process of its own, against the print-data store's bound
// plus 30 MiB.
//
// The service is its own program (servicesim): it holds every job's document, which must not
// count as the control's memory. The clock runs at real speed; every wait of the stages is
// part of what is measured.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <qpdf/QPDF.hh>

#include "base64.h"
#include "batprnlist.h"
#include "datadownload.h"
#include "datamake.h"
#include "dataprint.h"
#include "debuglog.h"
#include "exstr.h"
#include "listrequest.h"
#include "ole.h"
#include "printjob.h"
#include "reqform.h"
#include "resultreport.h"
#include "rsidatas.h"
#include "runkit.h"
#include "scenario.h"
#include "../serviceprocess.h"
#include "../stagerig.h"
#include "sharedmem.h"
#include "stagepolling.h"
#include "subthreaddata.h"
#include "svrrequest.h"
#include "threadslot.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

const char kPrinter[] = "Office A4";
const int kListSlot = 1;
const int kStages = 4;
const int kStageSlot[kStages] = {2, 3, 4, 5};
int (*const kStarter[kStages])(int) = {Make_ThreadDataMake, Make_ThreadDataDownload,
                                      Make_ThreadDataPrint, Make_ThreadComi};
const char* const kStageName[kStages] = {"creation + registration", "download", "print",
                                         "result report"};
// The front thread looks at the stage threads this often during a run.
const int kFrontPollMs = 500;
// The requests of one job, by the record's "prog" (program identifier, or action when there is
// none), and the service's delay for each.
struct RequestKind {
  const char* prog;
  int delayMs;
};
const RequestKind kKinds[] = {
    {"Batch.action", 20}, {"UTL805220", 10}, {"UTL805310", 30}, {"UTL805320", 30}};
// The requests each stage makes for one job, as indexes into kKinds (-1 ends a list).
const int kStageKinds[kStages][2] = {{0, 1}, {2, -1}, {-1, -1}, {3, -1}};

// What the fixed waits of the thread framework alone cost a stage per job, with the service's
// delays: for each request, the sub-thread sleeps 20 ms before its work, and the runner, which
// first looks 20 ms after the start and then every 20 ms, sees the end only at one of those
// looks; after each job the stage loop sleeps 1 ms. Everything else (sending, receiving,
// storing, printing) is left out, so no run can be faster.
double StageWaitFloorMs(int stage) {
  const double kPollMs = 20, kLoopSleepMs = 1;
  double ms = kLoopSleepMs;
  for (int k : kStageKinds[stage])
    if (k >= 0) ms += kPollMs * std::ceil((kPollMs + kKinds[k].delayMs) / kPollMs);
  return ms;
}

// jobs x the slowest stage's waits + one job's waits in the other stages.
double WaitFloorMs(int jobs) {
  double sum = 0, slowest = 0;
  for (int i = 0; i < kStages; ++i) {
    sum += StageWaitFloorMs(i);
    slowest = std::max(slowest, StageWaitFloorMs(i));
  }
  return jobs * slowest + (sum - slowest);
}

struct Options {
  int jobs = 200;
  int reps = 3;
  double mib = 1;
  int rssJobs = 30;
  double rssMib = 8;
  bool rss = true;
  bool rssOnly = false;
  bool bigDocs = false;  // the large-document bench instead
  std::string bigChildOut;  // the large-document memory run's own process writes here
  // The memory run's own process: its document and where it writes its figures.
  std::string rssDoc, rssOut;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// A PDF of about `mib` MiB: text pages, each with a picture of noise (which no compression
// shrinks), four pages to the MiB.
std::string MakeDocument(double mib) {
  const double target = mib * 1024 * 1024;
  servicesim::PdfLayout layout{.pages = std::max(1, static_cast<int>(std::lround(mib * 4))),
                       .title = "Batch run",
                       .lines_per_page = 45,
                       .image_side = 295};
  std::string pdf = servicesim::MakePdf(layout);
  layout.image_side =
      std::max(16, static_cast<int>(std::lround(layout.image_side * std::sqrt(target / pdf.size()))));
  return servicesim::MakePdf(layout);
}

// Kilobytes of a "VmRSS:" or "VmHWM:" line of /proc/self/status.
long StatusKib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + strlen(key));
  return -1;
}

// Everything a run needs: the layer's root, the report engine registered there, the printer,
// the service program with its scenario, and the slots' settings.
class Rig {
 public:
  ~Rig() { Stop(); }

  // Job i is served the document of docPaths[i % docPaths.size()].
  bool Start(const std::string& root, const std::vector<std::string>& docPaths, int jobs,
             std::string* why) {
    root_ = root;
    jobs_ = jobs;
    if (!bench::StageRig_Start(root, kPrinter, &engine_, why)) return false;

    if (!StartService(docPaths, why)) return false;
    bench::StageRig_PointSlots(port_, 60);
    return true;
  }

  void Stop() {
    service_.Stop();
    bench::StageRig_Stop(&engine_);
  }

  int jobs() const { return jobs_; }
  int port() const { return port_; }

  // The job list as the list thread fills it at the start of a run.
  bool FillList(std::string* why) {
    ThreadSlot_Reset(kListSlot);
    if (Make_ThreadGetBatPrnList(kListSlot) != 0) return Fail(why, "no list thread");
    if (!bench::StageRig_WaitEnded(kListSlot, 120000)) return Fail(why, "the list request did not end");
    int result = g_ThreadSlots[kListSlot].Result;
    ThreadSlot_Reset(kListSlot);
    if (result != 0) return Fail(why, "the list request answered " + std::to_string(result));
    int all = 0;
    BatPrnList_Stats(nullptr, &all, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (all != jobs_) return Fail(why, "the list holds " + std::to_string(all) + " jobs");
    return true;
  }

  // Checks that the service saw each request of every job once since the last check (the list
  // request aside), and that every job was printed; empties the printer's job folder.
  bool CheckRun(std::string* why) {
    // The service writes a request's record once it has answered it: the last few may follow
    // the run's end by a moment.
    std::map<std::string, int> seen;
    Clock::time_point t0 = Clock::now();
    for (;;) {
      if (!ReadRecords(&seen, why)) return false;
      bool all = true;
      for (const RequestKind& k : kKinds) all = all && seen[k.prog] >= jobs_;
      if (all || MsSince(t0) > 5000) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const RequestKind& k : kKinds)
      if (seen[k.prog] != jobs_)
        return Fail(why, std::string(k.prog) + ": " + std::to_string(seen[k.prog]) + " requests");
    return CheckPrinted(why);
  }

  // Checks that every job was printed and empties the printer's job folder.
  bool CheckPrinted(std::string* why) {
    size_t printed = plat::EmbeddedJobs(kPrinter).size();
    std::error_code ec;
    for (const auto& folder : std::filesystem::directory_iterator(plat::EmbeddedPrinterFolder(), ec)) {
      if (!folder.is_directory()) continue;
      for (const auto& job : std::filesystem::directory_iterator(folder.path(), ec))
        std::filesystem::remove(job.path(), ec);
    }
    if (printed != static_cast<size_t>(jobs_))
      return Fail(why, std::to_string(printed) + " jobs printed");
    return true;
  }

  // Counts the complete request records written since the last call by their "prog" (the
  // program identifier, or the action of a request without one).
  bool ReadRecords(std::map<std::string, int>* seen, std::string* why) {
    std::ifstream in(root_ + "/requests.jsonl", std::ios::binary);
    in.seekg(recordRead_);
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    for (size_t nl; (nl = rest.find('\n', start)) != std::string::npos; start = nl + 1) {
      nlohmann::json r = nlohmann::json::parse(rest.substr(start, nl - start), nullptr, false);
      if (r.is_discarded()) return Fail(why, "a request record is not JSON");
      (*seen)[r.value("prog", "")]++;
    }
    recordRead_ += static_cast<std::streamoff>(start);
    return true;
  }

  static bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

 private:
  bool StartService(const std::vector<std::string>& docPaths, std::string* why) {
    nlohmann::ordered_json sc;
    nlohmann::ordered_json jobs = nlohmann::ordered_json::array();
    for (int i = 0; i < jobs_; ++i) {
      char id[32];
      snprintf(id, sizeof(id), "BR%05d", i + 1);
      // "-4": the document is being made, so the path registration follows the creation.
      jobs.push_back({{"PrnReqID", id},         {"TantoNCD", "T1"},
                      {"PrnName", kPrinter},    {"TrayNo", "1"},
                      {"TrayName", "トレイ情報無し"}, {"Duplex", "1"},
                      {"Orientation", "1"},     {"ReportName", std::string("Report ") + id},
                      {"data_file", docPaths[i % docPaths.size()]},
                      {"make", {{"status", "-4"}}}});
    }
    sc["jobs"] = jobs;
    nlohmann::ordered_json rules = nlohmann::ordered_json::array();
    for (const RequestKind& k : kKinds)
      rules.push_back({{"match", {{"prog", k.prog}}}, {"delay_ms", k.delayMs}});
    sc["replies"] = rules;
    if (!service_.Start(VS_SERVICESIM_BIN, root_, sc.dump(), why)) return false;
    port_ = service_.port();
    return true;
  }

  std::string root_;
  int jobs_ = 0;
  std::unique_ptr<vtprun::ReportEngine> engine_;
  bench::ServiceProcess service_;
  int port_ = 0;
  std::streamoff recordRead_ = 0;
};

struct ControlRun {
  double wallMs = 0;   // start of the stage threads to the end of the last one
  double frontMs = 0;  // when the front thread's poll would see that end
  double endMs[kStages] = {};
  size_t storePeak = 0;  // bytes the print-data store held at most
};

// The four stage threads started in turn in freshly reset slots, as the front thread starts
// them, after the list thread has filled the job list.
bool RunControl(Rig& rig, ControlRun* out, std::string* why) {
  if (!rig.FillList(why)) return false;
  Clock::time_point t0 = Clock::now();
  for (int i = 0; i < kStages; ++i) {
    ThreadSlot_Reset(kStageSlot[i]);
    if (kStarter[i](kStageSlot[i]) != 0) {
      for (int s : kStageSlot) ThreadSlot_RequestStop(s, THREADSLOT_STOP_RUN);
      for (int s : kStageSlot) bench::StageRig_WaitEnded(s, 60000);
      return Rig::Fail(why, std::string("the ") + kStageName[i] + " thread did not start");
    }
  }
  bool ended[kStages] = {};
  int endedCount = 0;
  double limitMs = 60000.0 + 2000.0 * rig.jobs();
  while (endedCount < kStages) {
    for (int i = 0; i < kStages; ++i) {
      if (!ended[i] && g_ThreadSlots[kStageSlot[i]].Status == 4) {
        ended[i] = true;
        endedCount++;
        out->endMs[i] = MsSince(t0);
      }
    }
    RSIDatas_Lock();
    out->storePeak = std::max(out->storePeak, g_RSIDatasSize);
    RSIDatas_Unlock();
    if (endedCount < kStages && MsSince(t0) > limitMs) {
      for (int s : kStageSlot) ThreadSlot_RequestStop(s, THREADSLOT_STOP_RUN);
      for (int s : kStageSlot) bench::StageRig_WaitEnded(s, 60000);
      return Rig::Fail(why, "the stage threads did not end in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  out->wallMs = *std::max_element(out->endMs, out->endMs + kStages);
  out->frontMs = std::ceil(out->wallMs / kFrontPollMs) * kFrontPollMs;
  for (const BatPrnJob& j : vtprun::ListJobs())
    if (j.ErrCode != 0 || j.PrintState != BATPRN_STATE_DONE || j.ResSendState != BATPRN_STATE_DONE)
      return Rig::Fail(why, std::string(j.PrnReqID) + " ended with code " + std::to_string(j.ErrCode));
  return rig.CheckRun(why);
}

// The result request of one job, with the body and client the result stage uses.
bool SendResult(int slot, const BatPrnJob& job) {
  SvrRequest rq;
  SvrRequest_Init(&rq, slot);
  ExStr body;
  bool ok = ReqBody_PrintResult(&body, g_ThreadSlots[slot].UserID, job.TantoNCD, job.PrnReqID,
                                job.ErrCode == 0 ? 1 : 9, job.PrnPage) == 0 &&
            SvrRequest_Post(&rq, slot, body.text, SVRREQ_PATH_MAIN, SVRREQ_ACTION_MAIN, job.PrnSvrName) == 0 &&
            SvrRequest_HasReply(&rq) && rq.InetResult == 0 && SvrRequest_DecodeJson(&rq, 0) == 0;
  const char* code = ok ? SvrRequest_Value(&rq, "StatusCode") : nullptr;
  ok = ok && code != nullptr && strcmp(code, "0") == 0;
  SvrRequest_Close(&rq);
  return ok;
}

// The print stage's whole loop for a list that holds nothing to print: its engine made and
// given back. The reference prints each job through that loop, so this much is taken off its
// print time (the stage thread makes its engine once a run).
double EngineSetupMs() {
  ThreadSlot_Reset(kStageSlot[2]);
  BatPrnList_Reset();
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    Clock::time_point t = Clock::now();
    DataPrintMain(kStageSlot[2]);
    times.push_back(MsSince(t));
  }
  return Median(times);
}

struct ReferenceRun {
  double wallMs = 0;
  double stageMs[kStages] = {};  // per job
};

// Every job through the four stages' work in turn, in this thread: the stages' own request
// functions called directly (no sub-thread), the print stage's loop on a list that holds the
// one job, and the result request.
bool RunReference(Rig& rig, double engineMs, ReferenceRun* out, std::string* why) {
  if (!rig.FillList(why)) return false;
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  ThreadSlot_Reset(kStageSlot[2]);
  double total[kStages] = {};
  Clock::time_point t0 = Clock::now();
  for (const BatPrnJob& listed : jobs) {
    SubThreadData<BatPrnJob> sj;
    sj.value = listed;
    sj.refs = 1;
    SubThreadCtl ctl;
    SubThreadCtl_Clear(&ctl);
    ctl.Data = &sj;
    BatPrnJob& job = sj.value;

    Clock::time_point t = Clock::now();
    ctl.OwnerSlot = kStageSlot[0];
    int r = RequestRsiMake(&ctl);
    if (r == 0 && job.RsiFilePath[0] == 0) {
      job.RetryFlag = 0;
      r = RegisterRsiFilePath(&ctl);
      if (job.RetryFlag != 0) r = -1;
    }
    total[0] += MsSince(t);
    if (r != 0 || job.ErrCode != 0) return Rig::Fail(why, std::string(job.PrnReqID) + ": creation failed");

    t = Clock::now();
    ctl.OwnerSlot = kStageSlot[1];
    job.RetryFlag = 0;
    r = DownloadRsiData(&ctl);
    total[1] += MsSince(t);
    if (r != 0 || job.RetryFlag != 0) return Rig::Fail(why, std::string(job.PrnReqID) + ": download failed");

    job.DataMakeState = job.PathRegState = job.DataLoadState = BATPRN_STATE_DONE;
    BatPrnList_Reset();
    if (BatPrnList_Add(&job) != 0) return Rig::Fail(why, "the list took no job");
    t = Clock::now();
    DataPrintMain(kStageSlot[2]);
    total[2] += MsSince(t) - engineMs;
    std::vector<BatPrnJob> printed = vtprun::ListJobs();
    if (printed.size() != 1 || printed[0].ErrCode != 0 || printed[0].PrintState != BATPRN_STATE_DONE)
      return Rig::Fail(why, std::string(job.PrnReqID) + ": print failed");

    t = Clock::now();
    bool sent = SendResult(kStageSlot[3], printed[0]);
    total[3] += MsSince(t);
    if (!sent) return Rig::Fail(why, std::string(job.PrnReqID) + ": result report failed");
  }
  out->wallMs = MsSince(t0);
  for (int i = 0; i < kStages; ++i) out->stageMs[i] = total[i] / static_cast<double>(jobs.size());
  return rig.CheckRun(why);
}

struct Figures {
  double control, front, reference, floor, ideal;
  double stage[kStages];
  double end[kStages];
};

bool Usage() {
  fprintf(stderr,
          "usage: bench_batchrun [--jobs N] [--reps N] [--mib X] [--rss-jobs N] [--rss-mib X] "
          "[--no-rss | --rss-only] | --big-docs [--reps N]\n"
          "  --jobs N      jobs of a timed run (200)\n"
          "  --reps N      repetitions of the control and of the reference (3)\n"
          "  --mib X       document size of the timed runs in MiB (1)\n"
          "  --rss-jobs N  jobs of the memory run (30)\n"
          "  --rss-mib X   document size of the memory run in MiB (8)\n"
          "  --no-rss      leave out the memory run\n"
          "  --rss-only    the memory run alone\n"
          "  --big-docs    the large-document bench: 64 MiB and 16 MiB through download, store\n"
          "                and print against libcurl + EVP + qpdf (--reps turns each, 3)\n");
  return false;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--no-rss") {
      o->rss = false;
      continue;
    }
    if (a == "--rss-only") {
      o->rssOnly = true;
      continue;
    }
    if (a == "--big-docs") {
      o->bigDocs = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    char* end = nullptr;
    double x = std::strtod(v.c_str(), &end);
    bool number = end && *end == 0 && !v.empty();
    if (a == "--rss-child-doc") {
      o->rssDoc = v;
    } else if (a == "--rss-child-out") {
      o->rssOut = v;
    } else if (a == "--big-child-out") {
      o->bigChildOut = v;
    } else if (!number || x <= 0) {
      fprintf(stderr, "bench_batchrun: %s needs a positive number, not \"%s\"\n", a.c_str(), v.c_str());
      return false;
    } else if (a == "--jobs") {
      o->jobs = static_cast<int>(x);
    } else if (a == "--reps") {
      o->reps = static_cast<int>(x);
    } else if (a == "--mib") {
      o->mib = x;
    } else if (a == "--rss-jobs") {
      o->rssJobs = static_cast<int>(x);
    } else if (a == "--rss-mib") {
      o->rssMib = x;
    } else {
      return Usage();
    }
  }
  if (o->jobs < 1 || o->reps < 1 || o->rssJobs < 1) return Usage();
  return true;
}

std::string MakeRoot() {
  char tmpl[] = "/tmp/bench-batchrun-XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

// A memory run in the process of its own that the main one starts: the rig over `docs`, then
// `run`; written to `outPath`: the peak resident set after it, the resident set before it, and
// the figures `run` adds.
int MemoryChild(const std::string& outPath, const std::vector<std::string>& docs, int jobs,
                const std::function<bool(Rig&, std::ostream&, std::string*)>& run) {
  std::string root = MakeRoot();
  if (root.empty()) return 1;
  int rc = 1;
  {
    Rig rig;
    std::string why;
    std::ofstream out(outPath, std::ios::trunc);
    std::ostringstream figures;
    if (!rig.Start(root, docs, jobs, &why)) {
      out << "error " << why << "\n";
    } else {
      long before = StatusKib("VmRSS:");
      if (!run(rig, figures, &why)) {
        out << "error " << why << "\n";
      } else {
        out << StatusKib("VmHWM:") << " " << before << figures.str() << "\n";
        rc = 0;
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}

// One control run: the most the store held and the run's wall time.
int RssChild(const Options& o) {
  return MemoryChild(o.rssOut, {o.rssDoc}, o.rssJobs, [](Rig& rig, std::ostream& out, std::string* why) {
    ControlRun run;
    if (!RunControl(rig, &run, why)) return false;
    out << " " << run.storePeak << " " << run.wallMs;
    return true;
  });
}

// Starts this program again with `args` for a memory run and gives the line it wrote to
// `outPath`.
std::string SpawnMemoryRun(std::vector<std::string> args, const std::string& outPath) {
  args.insert(args.begin(), "/proc/self/exe");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(outPath);
  std::string line;
  std::getline(in, line);
  return line;
}

double Mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// Starts this program again for the memory run and reads its figures.
bool RunRss(const Options& o, const std::string& root) {
  std::string doc = MakeDocument(o.rssMib);
  std::string docPath = root + "/rss.pdf";
  std::string outPath = root + "/rss.txt";
  if (!WriteFile(docPath, doc)) return false;
  double docMib = Mib(static_cast<double>(doc.size()));
  doc = std::string();
  std::string line = SpawnMemoryRun({"--rss-jobs", std::to_string(o.rssJobs), "--rss-child-doc",
                                     docPath, "--rss-child-out", outPath},
                                    outPath);
  std::istringstream fields(line);
  long peakKib = 0, beforeKib = 0;
  double storePeak = 0, wallMs = 0;
  if (!(fields >> peakKib >> beforeKib >> storePeak >> wallMs)) {
    printf("\nMemory run failed: %s\n", line.c_str());
    return false;
  }
  double bound = Mib(static_cast<double>(g_RSIDatasMaxSize));
  double peak = peakKib / 1024.0;
  printf("\nPeak resident memory, %d jobs of %.2f MiB (one control run, %.1f s, in a process of its own):\n",
         o.rssJobs, docMib, wallMs / 1000);
  printf("  before the run %.1f MiB, peak %.1f MiB; the store held at most %.1f MiB\n",
         beforeKib / 1024.0, peak, Mib(storePeak));
  printf("  goal: at most the store's bound %.0f MiB + 30 MiB = %.0f MiB: %s\n", bound, bound + 30,
         peak <= bound + 30 ? "met" : "NOT met");
  return true;
}

// ---- large documents ---------------------------------------------------------------------------
// One 64 MiB and one 16 MiB document through the download and print stage threads, against the
// bare work on the same documents from the same service: libcurl's transfer into one buffer,
// OpenSSL's decoding of the Base64 text the store holds for it, and libqpdf's open and page
// count. The creation is taken as done and no result is reported: those requests are the same
// few bytes for any document.

const double kBigMib[] = {64, 16};

std::string BigDocPath(const std::string& root, int i) { return root + "/big" + std::to_string(i) + ".pdf"; }

// The list as the list request gives it, each job made already and its result left out.
bool FillBigList(Rig& rig, std::string* why) {
  if (!rig.FillList(why)) return false;
  std::vector<BatPrnJob> jobs = vtprun::ListJobs();
  BatPrnList_Reset();
  for (BatPrnJob j : jobs) {
    j.DataMakeState = j.PathRegState = j.ResSendState = BATPRN_STATE_DONE;
    if (BatPrnList_Add(&j) != 0) return Rig::Fail(why, "the list took no job");
  }
  return true;
}

// The download and the print stage thread over the list, started as the front thread starts
// them, until both have ended.
bool RunBigStages(Rig& rig, double* wallMs, std::string* why) {
  if (!FillBigList(rig, why)) return false;
  const int stages[] = {1, 2};
  Clock::time_point t0 = Clock::now();
  for (int i : stages) {
    ThreadSlot_Reset(kStageSlot[i]);
    if (kStarter[i](kStageSlot[i]) != 0) return Rig::Fail(why, std::string("no ") + kStageName[i] + " thread");
  }
  for (int i : stages)
    if (!bench::StageRig_WaitEnded(kStageSlot[i], 600000)) return Rig::Fail(why, std::string(kStageName[i]) + " did not end");
  *wallMs = MsSince(t0);
  for (const BatPrnJob& j : vtprun::ListJobs())
    if (j.ErrCode != 0 || j.PrintState != BATPRN_STATE_DONE)
      return Rig::Fail(why, std::string(j.PrnReqID) + " ended with code " + std::to_string(j.ErrCode));
  return rig.CheckPrinted(why);
}

size_t CurlAppend(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The bare work of one job: its download request posted by libcurl into one buffer sized for
// the document, the Base64 text of it (made beforehand) decoded by EVP_DecodeBlock into an
// uncleared buffer, and the decoded PDF opened by libqpdf and its pages counted.
bool BareWork(const Rig& rig, const BatPrnJob& job, size_t docSize, const std::string& base64,
              std::string* why) {
  ExStr body;
  if (ReqBody_RsiDownload(&body, "u1", job.RsiFilePath, job.PrnReqID) != 0)
    return Rig::Fail(why, "no request body");
  std::string url = "http://127.0.0.1:" + std::to_string(rig.port()) + "/Ruvix/print/BatchMain.action";
  std::string reply;
  reply.reserve(docSize);
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.text);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CurlAppend);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK || reply.size() != docSize) return Rig::Fail(why, "libcurl's download failed");

  std::unique_ptr<unsigned char[]> pdf(new unsigned char[base64.size() / 4 * 3]);
  int n = EVP_DecodeBlock(pdf.get(), reinterpret_cast<const unsigned char*>(base64.data()),
                          static_cast<int>(base64.size()));
  if (n < static_cast<int>(docSize)) return Rig::Fail(why, "EVP_DecodeBlock failed");

  QPDF q;
  q.setSuppressWarnings(true);
  q.processMemoryFile("bare", reinterpret_cast<const char*>(pdf.get()), docSize);
  if (q.getAllPages().empty()) return Rig::Fail(why, "qpdf found no page");
  return true;
}

// The memory run of the large documents, in the process of its own that the main one starts.
int BigChild(const Options& o) {
  std::string docs = std::filesystem::path(o.bigChildOut).parent_path();
  return MemoryChild(o.bigChildOut, {BigDocPath(docs, 0), BigDocPath(docs, 1)}, 2,
                     [](Rig& rig, std::ostream& out, std::string* why) {
                       double wallMs = 0;
                       if (!RunBigStages(rig, &wallMs, why)) return false;
                       out << " " << wallMs;
                       return true;
                     });
}

int RunBigDocs(const Options& o, const std::string& root) {
  std::vector<std::string> paths, base64;
  std::vector<size_t> sizes;
  for (int i = 0; i < 2; ++i) {
    std::string doc = MakeDocument(kBigMib[i]);
    paths.push_back(BigDocPath(root, i));
    if (!WriteFile(paths.back(), doc)) return 1;
    sizes.push_back(doc.size());
    std::string text(Base64TextSize(doc.size()), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                            reinterpret_cast<const unsigned char*>(doc.data()), static_cast<int>(doc.size()));
    text.resize(static_cast<size_t>(n));
    base64.push_back(std::move(text));
  }
  printf("bench_batchrun --big-docs: documents of %.1f MiB and %.1f MiB, %d turns each side\n",
         Mib(static_cast<double>(sizes[0])), Mib(static_cast<double>(sizes[1])), o.reps);
  fflush(stdout);

  int rc = 0;
  {
    Rig rig;
    std::string why;
    if (!rig.Start(root + "/run", paths, 2, &why)) {
      fprintf(stderr, "bench_batchrun: %s\n", why.c_str());
      return 1;
    }
    // Turns in order, the side that goes first alternating; the list request of each turn is
    // not timed on either side.
    bool ok = true;
    std::vector<double> ours, bare;
    for (int rep = 0; rep < o.reps && ok; ++rep) {
      for (int k = 0; k < 2 && ok; ++k) {
        if ((k == 0) == (rep % 2 == 0)) {
          double ms = 0;
          ok = RunBigStages(rig, &ms, &why);
          ours.push_back(ms);
        } else {
          ok = rig.FillList(&why);
          std::vector<BatPrnJob> jobs = vtprun::ListJobs();
          Clock::time_point t = Clock::now();
          for (size_t i = 0; ok && i < jobs.size(); ++i)
            ok = BareWork(rig, jobs[i], sizes[i], base64[i], &why);
          bare.push_back(MsSince(t));
        }
      }
      if (ok)
        printf("  turn %d: ours %.0f ms, bare work %.0f ms\n", rep + 1, ours.back(), bare.back());
      fflush(stdout);
    }
    if (!ok) {
      fprintf(stderr, "bench_batchrun: %s\n", why.c_str());
      rc = 1;
    } else {
      double times = Median(ours) / Median(bare);
      printf("  ours (download, store and print of both) %.0f ms, bare work %.0f ms (medians): "
             "%.2fx the bare work; goal: 1.5x or less: %s\n",
             Median(ours), Median(bare), times, times <= 1.5 ? "met" : "NOT met");
    }
    rig.Stop();
  }
  if (rc != 0) return rc;

  // The memory run: this program again, with nothing else in its memory.
  std::string outPath = root + "/big.txt";
  std::string line = SpawnMemoryRun({"--big-child-out", outPath}, outPath);
  std::istringstream fields(line);
  long peakKib = 0, beforeKib = 0;
  double wallMs = 0;
  if (!(fields >> peakKib >> beforeKib >> wallMs)) {
    printf("  memory run failed: %s\n", line.c_str());
    return 1;
  }
  double rise = (peakKib - beforeKib) / 1024.0;
  double perDoc = rise / Mib(static_cast<double>(sizes[0]));
  printf("  peak resident memory (a process of its own, one run of %.1f s): before %.1f MiB, peak "
         "%.1f MiB, rise %.1f MiB = %.2fx the larger document; goal: 3x or less: %s\n",
         wallMs / 1000, beforeKib / 1024.0, peakKib / 1024.0, rise, perDoc, perDoc <= 3 ? "met" : "NOT met");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) return 2;
  if (!o.rssOut.empty()) return RssChild(o);
  if (!o.bigChildOut.empty()) return BigChild(o);

  std::string root = MakeRoot();
  if (root.empty()) {
    fprintf(stderr, "bench_batchrun: no temporary folder\n");
    return 1;
  }
  if (o.bigDocs) {
    int rc = RunBigDocs(o, root);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
  }
  int rc = 0;
  {
    Rig rig;
    std::string why;
    std::vector<Figures> figures;
    double engineMs = 0;
    std::string docPath = root + "/doc.pdf";
    if (!o.rssOnly) {
      std::string doc = MakeDocument(o.mib);
      WriteFile(docPath, doc);
      printf("bench_batchrun: %d jobs of %.2f MiB, %d repetitions; service delays: creation %d "
             "ms, registration %d ms, download %d ms, result %d ms\n",
             o.jobs, Mib(static_cast<double>(doc.size())), o.reps, kKinds[0].delayMs,
             kKinds[1].delayMs, kKinds[2].delayMs, kKinds[3].delayMs);
      fflush(stdout);
    }
    if (o.rssOnly) {
      // The memory run alone.
    } else if (!rig.Start(root + "/run", {docPath}, o.jobs, &why)) {
      fprintf(stderr, "bench_batchrun: %s\n", why.c_str());
      rc = 1;
    } else {
      engineMs = EngineSetupMs();
      for (int rep = 0; rep < o.reps && rc == 0; ++rep) {
        ControlRun c;
        ReferenceRun r;
        bool ok = true;
        // Turns in order: control first on even repetitions, reference first on odd ones.
        for (int k = 0; k < 2 && ok; ++k) {
          if ((k == 0) == (rep % 2 == 0))
            ok = RunControl(rig, &c, &why);
          else
            ok = RunReference(rig, engineMs, &r, &why);
        }
        if (!ok) {
          fprintf(stderr, "bench_batchrun: repetition %d: %s\n", rep + 1, why.c_str());
          rc = 1;
          break;
        }
        Figures f{};
        f.control = c.wallMs;
        f.front = c.frontMs;
        f.reference = r.wallMs;
        double sum = 0, slowest = 0;
        for (int i = 0; i < kStages; ++i) {
          f.stage[i] = r.stageMs[i];
          f.end[i] = c.endMs[i];
          sum += r.stageMs[i];
          slowest = std::max(slowest, r.stageMs[i]);
        }
        f.floor = o.jobs * slowest + (sum - slowest);
        f.ideal = sum / slowest;
        figures.push_back(f);
        printf("  repetition %d: control %.0f ms, reference %.0f ms, floor %.0f ms, "
               "stages per job %.1f / %.1f / %.1f / %.1f ms, store peak %.1f MiB\n",
               rep + 1, f.control, f.reference, f.floor, f.stage[0], f.stage[1], f.stage[2],
               f.stage[3], Mib(static_cast<double>(c.storePeak)));
        fflush(stdout);
      }
    }
    if (rc == 0 && !o.rssOnly) {
      auto med = [&](auto get) {
        std::vector<double> v;
        for (const Figures& f : figures) v.push_back(get(f));
        return Median(v);
      };
      printf("\nMedians of %d repetitions:\n", o.reps);
      printf("  reference, time per job in each stage (report engine set-up of %.1f ms taken off "
             "the print):\n",
             engineMs);
      for (int i = 0; i < kStages; ++i)
        printf("    %-24s %7.1f ms\n", kStageName[i], med([i](const Figures& f) { return f.stage[i]; }));
      printf("  control, when each stage thread ended, per job:\n");
      for (int i = 0; i < kStages; ++i)
        printf("    %-24s %7.1f ms  (%.0f ms)\n", kStageName[i],
               med([i, &o](const Figures& f) { return f.end[i] / o.jobs; }),
               med([i](const Figures& f) { return f.end[i]; }));
      double floorRatio = med([](const Figures& f) { return f.control / f.floor; });
      double frontRatio = med([](const Figures& f) { return f.front / f.floor; });
      double gain = med([](const Figures& f) { return f.reference / f.control; });
      double ideal = med([](const Figures& f) { return f.ideal; });
      double gainShare = med([](const Figures& f) { return f.reference / f.control / f.ideal; });
      printf("  control wall time %.0f ms (%.0f ms as the front thread's %d ms poll sees it), "
             "floor %.0f ms, reference %.0f ms\n",
             med([](const Figures& f) { return f.control; }),
             med([](const Figures& f) { return f.front; }), kFrontPollMs,
             med([](const Figures& f) { return f.floor; }),
             med([](const Figures& f) { return f.reference; }));
      printf("  control / floor: %.2fx (%.2fx at the front thread's poll); goal: 1.15x or less: %s\n",
             floorRatio, frontRatio, floorRatio <= 1.15 ? "met" : "NOT met");
      double waits = WaitFloorMs(o.jobs);
      double waitsRatio = med([waits](const Figures& f) { return f.control / waits; });
      printf("  floor of the fixed waits: %.0f ms (per job: %.0f / %.0f / %.0f / %.0f ms); control / "
             "that floor: %.2fx (%.2fx at the front thread's poll); goal: 1.15x or less: %s\n",
             waits, StageWaitFloorMs(0), StageWaitFloorMs(1), StageWaitFloorMs(2),
             StageWaitFloorMs(3), waitsRatio,
             med([waits](const Figures& f) { return f.front / waits; }),
             waitsRatio <= 1.15 ? "met" : "NOT met");
      printf("  reference / control: %.2fx of an ideal %.2fx = %.2f of the ideal gain; goal: 0.85 "
             "or more: %s\n",
             gain, ideal, gainShare, gainShare >= 0.85 ? "met" : "NOT met");
      fflush(stdout);
    }
    rig.Stop();
    if (rc == 0 && o.rss && !RunRss(o, root)) rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
