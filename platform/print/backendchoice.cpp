// Which back end serves the calls: VS_PLAT_PRINT, else whether a CUPS server answers.
//
// Asking the server costs a connection, and the inventory and the print stage call the layer
// for every printer and job: the answer is kept per CUPS_SERVER value. A server that did not
// answer is asked again after a while, so a CUPS started after the process is found.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "printers.h"
#include "printjob.h"

namespace plat {

namespace {

constexpr auto kRetryAfter = std::chrono::seconds(10);

struct Probe {
  bool answers = false;
  std::chrono::steady_clock::time_point when;
};

std::mutex g_lock;
std::map<std::string, Probe> g_probes;

}  // namespace

PrintBackend CurrentPrintBackend() {
  const char* choice = getenv("VS_PLAT_PRINT");
  if (choice && std::string(choice) == "cups") return PrintBackend::Cups;
  if (choice && std::string(choice) == "embedded") return PrintBackend::Embedded;
  if (choice && *choice) {
    static std::once_flag warned;
    std::call_once(warned, [choice] {
      std::fprintf(stderr, "platform: VS_PLAT_PRINT=%s is neither cups nor embedded; ignored\n",
                   choice);
    });
  }

  const char* server = getenv("CUPS_SERVER");
  std::string key = server ? server : "";
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_probes.find(key);
    if (it != g_probes.end() && (it->second.answers || now - it->second.when < kRetryAfter))
      return it->second.answers ? PrintBackend::Cups : PrintBackend::Embedded;
  }
  bool answers = print::CupsAnswers();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_probes[key] = Probe{answers, now};
  }
  return answers ? PrintBackend::Cups : PrintBackend::Embedded;
}

namespace print {

Backend& CurrentBackend() {
  return CurrentPrintBackend() == PrintBackend::Cups ? CupsBackend() : EmbeddedBackend();
}

}  // namespace print

}  // namespace plat
