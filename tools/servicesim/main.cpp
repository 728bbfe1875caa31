// servicesim: serves a scenario file on 127.0.0.1 until it is interrupted.
//
//   servicesim --scenario FILE [--record FILE] [--port-file FILE]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "service.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: servicesim --scenario FILE [--record FILE] [--port-file FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath, recordPath, portFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--scenario") scenarioPath = argv[++i];
    else if (a == "--record") recordPath = argv[++i];
    else if (a == "--port-file") portFile = argv[++i];
    else return Usage();
  }
  if (scenarioPath.empty()) return Usage();

  // The signals that end the server are taken by sigwait, so they are blocked before any thread
  // of the server starts.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  try {
    servicesim::ServiceSim sim(servicesim::LoadScenario(scenarioPath), recordPath);
    if (!portFile.empty()) {
      std::ofstream out(portFile, std::ios::trunc);
      out << sim.port() << "\n";
    }
    printf("servicesim: listening on http://127.0.0.1:%d/\n", sim.port());
    fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    sim.Stop();
    printf("servicesim: %zu requests served\n", sim.Requests().size());
  } catch (const std::exception& e) {
    fprintf(stderr, "servicesim: %s\n", e.what());
    return 1;
  }
  return 0;
}
