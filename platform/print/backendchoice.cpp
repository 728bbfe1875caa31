// Which back end serves the calls: VS_PLAT_PRINT, else CUPS_SERVER, else whether a CUPS server
// answers.
//
// A back end named in the environment (VS_PLAT_PRINT=cups, or a CUPS_SERVER) is a choice: when
// its server does not answer, the calls fail and the CUPS back end says why on standard error.
// Falling back to the embedded set would print nothing where the user looks and hide the cause
// behind "no such printer".
//
// Without a choice, asking the server costs a connection, and the inventory and the print stage
// call the layer for every printer and job: the answer is kept. A server that did not answer is
// asked again after a while, so a CUPS started after the process is found. Each change of the
// answer is logged with the back end it selects.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "printers.h"
#include "printjob.h"

namespace plat {

namespace {

constexpr auto kRetryAfter = std::chrono::seconds(10);

struct Probe {
  bool asked = false;
  bool answers = false;
  std::chrono::steady_clock::time_point when;
};

std::mutex g_lock;
Probe g_probe;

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
  if (server && *server) return PrintBackend::Cups;

  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_probe.asked && (g_probe.answers || now - g_probe.when < kRetryAfter))
      return g_probe.answers ? PrintBackend::Cups : PrintBackend::Embedded;
  }
  bool answers = print::CupsAnswers();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_probe.asked || g_probe.answers != answers) {
      std::fprintf(stderr, "platform: printing on %s\n",
                   answers ? "CUPS (the CUPS server answers)"
                           : "the embedded printer set (no CUPS server answers)");
    }
    g_probe = Probe{true, answers, now};
  }
  return answers ? PrintBackend::Cups : PrintBackend::Embedded;
}

namespace print {

Backend& CurrentBackend() {
  return CurrentPrintBackend() == PrintBackend::Cups ? CupsBackend() : EmbeddedBackend();
}

}  // namespace print

}  // namespace plat
