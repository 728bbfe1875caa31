// A page that hosts the batch print control all day: pagehost creates a control, runs a batch
// print of one document against the service, closes its result screen and releases it (which
// uploads its debug log), over and over. Reported: how pagehost's resident memory grows per
// control after a warm-up (goal: under 1 kB).
//
// The resident set moves by a few hundred kB either way from one reading to the next (the
// allocator keeps freed memory in its per-thread arenas for reuse), which over 300 controls is
// a kB a control: the growth is the slope of a least-squares line through a reading every few
// controls, and the difference between the first and the last reading is shown beside it. The
// service is its own program; printing goes to the embedded printer set, whose printed jobs are
// removed after each control (the set keeps every job on disk, and numbering the next one reads
// them all: a cost that grows with the jobs printed, not with the controls); the layer's clock
// runs ten times as fast, which changes the run's waits, not the memory a control takes.
//
//   bench_lifetime [--controls N] [--warmup N] [--every N]     (defaults 300, 20 and 10)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../serviceprocess.h"
#include "printjob.h"

namespace {

const char kScenario[] =
    R"({"jobs":[{"PrnReqID":"J1","PrnName":"Office A4","TrayNo":"257","TrayName":"Upper Tray",)"
    R"("ReportName":"Report J1","pdf":{"pages":1}}]})";

// pagehost reading its script from a pipe, its output read back line by line.
class PageHost {
 public:
  // Its standard error (the panel as it changes, its questions, why a statement failed) goes
  // to `errors`.
  bool Start(const std::string& errors, std::string* why) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return Fail(why, "no pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char program[] = VS_PAGEHOST_BIN;
    char* argv[] = {program, nullptr};
    int rc = posix_spawn(&pid_, program, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) return Fail(why, "pagehost could not be started");
    script_ = fdopen(in[1], "w");
    output_ = fdopen(out[0], "r");
    return true;
  }
  ~PageHost() {
    if (script_) fclose(script_);  // the end of its script: pagehost ends
    if (output_) fclose(output_);
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  // Runs `statements`, the last of which prints a line starting with `marker`: true once that
  // line came, so everything before it has been done.
  bool Run(const std::string& statements, const std::string& marker) {
    fputs(statements.c_str(), script_);
    fflush(script_);
    char line[4096];
    while (fgets(line, sizeof line, output_)) {
      if (strncmp(line, marker.c_str(), marker.size()) == 0) return true;
    }
    return false;
  }
  // The resident set of the process, in bytes.
  long Resident() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (status >> key) {
      if (key == "VmRSS:") {
        long kb = 0;
        status >> kb;
        return kb * 1024;
      }
    }
    return -1;
  }

 private:
  static bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
  }
  pid_t pid_ = -1;
  FILE* script_ = nullptr;
  FILE* output_ = nullptr;
};

// The slope of the least-squares line through the points (x, y).
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
  double n = double(x.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); i++) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

int Usage() {
  std::fprintf(stderr, "usage: bench_lifetime [--controls N] [--warmup N] [--every N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int controls = 300, warmup = 20, every = 10;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    int* value = a == "--controls" ? &controls : a == "--warmup" ? &warmup : a == "--every" ? &every : nullptr;
    if (!value || i + 1 >= argc) return Usage();
    *value = std::atoi(argv[++i]);
  }
  if (controls <= 0 || warmup < 0 || every <= 0 || every > controls) return Usage();

  char folderTemplate[] = "/tmp/bench_lifetime-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::string folder = folderTemplate;
  std::filesystem::create_directories(folder + "/work");
  setenv("VS_PLAT_ROOT", (folder + "/root").c_str(), 1);
  setenv("VS_PLAT_PRINT", "embedded", 1);
  setenv("VS_PLAT_CLOCK_FACTOR", "10", 1);

  std::string why;
  int rc = 1;
  {
    plat::EmbeddedPrinter printer;
    printer.name = "Office A4";
    printer.bins = {{256, "Upper Tray"}, {257, "Lower Tray"}};
    bench::ServiceProcess service;
    PageHost page;
    if (!plat::AddEmbeddedPrinter(printer, &why) || !service.Start(VS_SERVICESIM_BIN, folder, kScenario, &why) ||
        !page.Start(folder + "/pagehost.err", &why)) {
      std::fprintf(stderr, "bench_lifetime: %s\n", why.c_str());
      std::filesystem::remove_all(folder);
      return 1;
    }
    // One control; its `get` comes once it has printed, before its release.
    const std::string control = "create Ventrapo.pelboprn\n"
                                "put ComServer \"http://127.0.0.1:" + std::to_string(service.port()) +
                                "/Ruvix/print/\"\n"
                                "put UserID \"u1\"\n"
                                "put JobID \"77\"\n"
                                "put WorkFolder \"" + folder + "/work/\"\n"
                                "put PollingRetryWaitTime 1\n"
                                "put Command \"ExecBatPrint\"\n"
                                "click button3 600000\n"
                                "wait ExecDone 1 600000\n"
                                "get ExecDone\n"
                                "release\n";
    // A reading comes once the controls before it are released: a fresh control that runs
    // nothing, the same at each reading.
    const std::string reading = "create Ventrapo.pelboprn\nget ExecDone\nrelease\n";
    const std::string jobs = plat::EmbeddedPrinterFolder();
    std::vector<double> at, resident;
    bool ok = page.Run("register " VS_REPORTENGINE_LIB "\nregister " VS_VENTRAPO_LIB " user\n" + reading, "ExecDone=");
    for (int n = 1; ok && n <= warmup + controls; n++) {
      ok = page.Run(control, "ExecDone=1");
      for (const auto& entry : std::filesystem::directory_iterator(jobs)) {
        if (entry.is_directory()) {
          for (const auto& job : std::filesystem::directory_iterator(entry.path())) std::filesystem::remove(job.path());
        }
      }
      if (ok && n >= warmup && (n - warmup) % every == 0) {
        ok = page.Run(reading, "ExecDone=");
        at.push_back(n);
        resident.push_back(double(page.Resident()));
      }
    }
    if (!ok) {
      // Why its script stopped is on the last lines of its standard error.
      std::ifstream errors(folder + "/pagehost.err");
      std::string line, last[5];
      for (int n = 0; std::getline(errors, line); n++) last[n % 5] = line;
      std::fprintf(stderr, "bench_lifetime: pagehost stopped:\n");
      for (const std::string& l : last) std::fprintf(stderr, "  %s\n", l.c_str());
    } else {
      std::printf("pagehost resident memory after %d controls: %.0f kB; after %d more: %.0f kB\n", warmup,
                  resident.front() / 1024, controls, resident.back() / 1024);
      std::printf("growth per control: %.0f bytes (least-squares slope of %zu readings), %.0f bytes (last - first)"
                  " (goal: under 1024)\n",
                  Slope(at, resident), at.size(), (resident.back() - resident.front()) / controls);
      rc = 0;
    }
  }
  std::filesystem::remove_all(folder);
  return rc;
}
