// The caller's time per document printed through CUPS, against the earlier design's: runs of 20
// and 100 documents, one after another as the print stage prints them, through the print
// facility to a private cupsd. The earlier design kept each connection's bound with a watchdog
// thread of its own: started with the connection, looking at the socket's queues every 5 ms,
// and joined when the connection ended (two per document: the printer list, then the job). The
// reference is the same facility with that thread put back: this program stands in front of
// libcups's httpConnect2, httpReconnect2 and httpClose (the facility calls this program's first)
// and, for the reference's turns, starts, feeds and joins such a watchdog around each connection
// the facility makes, as the earlier design did. Everything else, the requests, the server and
// the record of held jobs, is the same on both sides. The ratio is the earlier design's time over
// ours (above 1: ours is faster).
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../benchpair.h"
#include "platform.h"
#include "printjob.h"
#include "privatecups.h"
#include "scenario.h"
#include "testsupport.h"
#include "windows.h"

namespace {

std::atomic<bool> g_earlier{false};

int Queued(int fd, unsigned long which) {
  int bytes = -1;
  return fd >= 0 && ioctl(fd, which, &bytes) == 0 ? bytes : -1;
}

// The earlier design's watchdog, as it ran for each connection (its cut left out: on a server
// that answers it never cuts, and its cost is the thread, its looks and its join).
class EarlierWatchdog {
 public:
  EarlierWatchdog() : thread_([this] { Run(); }) {}
  ~EarlierWatchdog() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  void Watch(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ >= 0 && st.st_ino == ino_) return;
    int mine = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (mine < 0) return;
    if (fd_ >= 0) close(fd_);
    fd_ = mine;
    ino_ = st.st_ino;
    outq_ = Queued(fd_, SIOCOUTQ);
    inq_ = Queued(fd_, SIOCINQ);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
      wake_.wait_for(guard, std::chrono::milliseconds(5));
      if (stop_) break;
      DWORD now = GetTickCount();
      int out = Queued(fd_, SIOCOUTQ), in = Queued(fd_, SIOCINQ);
      if (out != outq_ || in != inq_) {
        outq_ = out;
        inq_ = in;
        last_ = now;
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  int fd_ = -1;
  ino_t ino_ = 0;
  int outq_ = -1, inq_ = -1;
  DWORD last_ = 0;
  std::thread thread_;
};

std::mutex g_dogs_lock;
std::map<http_t*, std::unique_ptr<EarlierWatchdog>> g_dogs;

EarlierWatchdog* DogOf(http_t* http) {
  std::lock_guard<std::mutex> guard(g_dogs_lock);
  auto it = g_dogs.find(http);
  return it == g_dogs.end() ? nullptr : it->second.get();
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                                http_encryption_t encryption, int blocking, int msec, int* cancel) {
  static const auto next = Next<decltype(&httpConnect2)>("httpConnect2");
  // The earlier design started the watchdog before it connected.
  std::unique_ptr<EarlierWatchdog> dog;
  if (g_earlier) dog = std::make_unique<EarlierWatchdog>();
  http_t* http = next(host, port, addrlist, family, encryption, blocking, msec, cancel);
  if (http && dog) {
    dog->Watch(httpGetFd(http));
    std::lock_guard<std::mutex> guard(g_dogs_lock);
    g_dogs[http] = std::move(dog);
  }
  return http;
}

extern "C" int httpReconnect2(http_t* http, int msec, int* cancel) {
  static const auto next = Next<decltype(&httpReconnect2)>("httpReconnect2");
  int rc = next(http, msec, cancel);
  if (EarlierWatchdog* dog = DogOf(http)) dog->Watch(httpGetFd(http));
  return rc;
}

extern "C" void httpClose(http_t* http) {
  static const auto next = Next<decltype(&httpClose)>("httpClose");
  std::unique_ptr<EarlierWatchdog> dog;
  {
    std::lock_guard<std::mutex> guard(g_dogs_lock);
    auto it = g_dogs.find(http);
    if (it != g_dogs.end()) {
      dog = std::move(it->second);
      g_dogs.erase(it);
    }
  }
  next(http);
  dog.reset();  // joined after the connection closed, as the earlier design did
}

int main() {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) {
    std::fprintf(stderr, "bench_cups: %s\n", missing.c_str());
    return 1;
  }
  vstest::PrivateCups cups;
  // Jobs are taken and kept, not printed, so that the server's printing does not weigh on one
  // side's turns more than the other's; no limit on their number.
  std::string error = cups.Start({"Plain"}, {}, "MaxJobs 0\nPreserveJobHistory No");
  if (error.empty()) error = cups.Disable("Plain");
  if (!error.empty()) {
    std::fprintf(stderr, "bench_cups: the private cupsd: %s\n", error.c_str());
    return 1;
  }
  vstest::TempDir root;
  vstest::ScopedEnv root_env("VS_PLAT_ROOT", root.path());
  vstest::ScopedEnv server("CUPS_SERVER", cups.socket());
  vstest::ScopedEnv choice("VS_PLAT_PRINT", "cups");
  const std::string pdf = servicesim::MakePdf({});
  int failures = 0;
  auto run = [&](int documents) {
    for (int i = 0; i < documents; ++i)
      if (plat::PrintDocument("Plain", pdf.data(), pdf.size(), plat::PrintSettings(), "bench") != plat::PRINT_OK)
        failures++;
  };
  std::printf("The caller's time per document through CUPS (a %zu-byte PDF, private cupsd):\n", pdf.size());
  benchpair::PrintHeader(stdout);
  for (int documents : {20, 100}) {
    benchpair::Result r = benchpair::Run([&] { run(documents); },
                                         [&] {
                                           g_earlier = true;
                                           run(documents);
                                           g_earlier = false;
                                         },
                                         7);
    r.ours /= documents;
    r.ref /= documents;
    benchpair::Print(stdout, std::to_string(documents) + " documents: per document vs a watchdog thread per connection", r);
  }
  if (failures) {
    std::fprintf(stderr, "bench_cups: %d documents failed: %s\n", failures, plat::TakePrintError().c_str());
    return 1;
  }
  return 0;
}
