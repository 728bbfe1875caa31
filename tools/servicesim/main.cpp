// servicesim: serves a scenario file on 127.0.0.1 until it is interrupted.
//
//   servicesim --scenario FILE [--record FILE] [--port-file FILE] [--uploads DIR]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "service.h"

namespace {

// Printed to stdout for --help, and to stderr with status 2 when no argument at all is given.
const char kUsage[] = R"(usage: servicesim --scenario FILE [--record FILE] [--port-file FILE] [--uploads DIR]
       servicesim --help | --version

Plays the bookkeeping service on 127.0.0.1 at a free port until SIGINT or SIGTERM.
  --record FILE     every request appended, as one JSON line once it is answered
  --port-file FILE  the port, written once the server listens
  --uploads DIR     every log archive uploaded, decoded, as DIR/<seq>_<name>.zip

Scenario: one JSON object, every key optional; unknown keys are refused ("comment" is allowed):
  "jobs": [ {job}, ... ]   the batch print list, in order. A job has "PrnReqID" and the list's
      keys ("TantoNCD", "PrnSeq", "PrnName", "TrayNo", "TrayName", "Duplex", "Orientation",
      "PrnSvrName", "GroupName", "KaishaName", "ReportName", "FilePath", "PrnSts"), sent as
      they stand; any other key is refused. Besides, its own keys:
      "data": text | "data_file": file | "pdf": {"pages": N, "title", "author", "keywords",
          "subject"}   the print data the download returns (raw bytes; pdf: made here)
      "make": reply | [reply, ...]       print data creation replies (Batch.action)
      "register": reply | [reply, ...]   path registration replies (UTL805220)
      "result": reply | [reply, ...]     print result replies (UTL805320)
      A list of replies answers one request of that job each, in turn; the last one repeats.
      Defaults: make {"status":"1","filePath":"/rsi/<PrnReqID>.rsi"}, register
      {"StatusCode":"1"}, result {"StatusCode":"0"}.
  "list": {...}     more keys of the batch print list reply (UTL805210)
  "survey": {...}   keys of the printer survey reply (UTL805110)
  "pdf": {"data" | "data_file" | "json", "status"}   the PDF download (UTL805330): an archive,
      or a JSON reply; without it {"StatusCode":"-1"}
  "replies": [ {rule}, ... ]   the first rule that matches answers the request instead:
      "match": {"prog": ProgID or action, "nth": N, "<param or form key>": value}
      "times": N   answers N requests, then is passed over
      "status": HTTP status; "json" | "body" | "data" | "data_file": the body (else the usual one)
      "delay_ms": wait before answering (the layer's clock)
      "hold": true   recorded at once, answered only once held replies are let go (by a test
          that links the service; here when the server stops), then after its "delay_ms"
      "cut_at": bytes of the body sent before the connection closes; "drop": true closes
          without an answer
The printer registration (UTL805120) answers {"StatusCode":"-1"} when its "PrinterData" is not
an array of {"PrnName","TrayName","TrayNo","Sort"}; the log upload (UTL805230) when "FileData"
is not Base64. Everything else answers {"StatusCode":"0"}, or 404 for an unknown request.
)";

// A command-line mistake: named on standard error, status 2.
int Misuse(const std::string& what) {
  fprintf(stderr, "servicesim: %s\nTry 'servicesim --help'.\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    fputs(kUsage, stderr);
    return 2;
  }
  std::string scenarioPath, recordPath, portFile, uploadsDir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Help and version are answered where they appear in the arguments, so "--scenario f --help"
    // prints the help, but an unknown argument placed before them fails first.
    if (a == "--help" || a == "-h") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      printf("servicesim %s\n", VS_VERSION);
      return 0;
    }
    // Each option takes the next argument as its value whatever it looks like, so "--record
    // --help" records into a file named --help; a repeated option keeps its last value.
    std::string* value = a == "--scenario"    ? &scenarioPath
                         : a == "--record"    ? &recordPath
                         : a == "--port-file" ? &portFile
                         : a == "--uploads"   ? &uploadsDir
                                              : nullptr;
    if (!value) return Misuse("unknown argument '" + a + "'");
    if (i + 1 >= argc) return Misuse(a + " needs a value");
    *value = argv[++i];
  }
  // Only --scenario is required; the other paths stay empty when not given and are passed on
  // empty.
  if (scenarioPath.empty()) return Misuse("--scenario FILE is required");

  // The signals that end the server are taken by sigwait, so they are blocked before any thread
  // of the server starts.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Threads started later inherit this mask, so neither signal kills the process; it stays pending
  // until sigwait below takes it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  try {
    // LoadScenario throws a runtime_error naming the field at fault; it lands in the catch below
    // with status 1, kept apart from the status 2 of a command-line mistake.
    servicesim::ServiceSim sim(servicesim::LoadScenario(scenarioPath), recordPath, uploadsDir);
    if (!portFile.empty()) {
      // Written only after the server object exists, so the port in the file is the one the
      // listening message shows.
      std::ofstream out(portFile, std::ios::trunc);
      out << sim.port() << "\n";
    }
    printf("servicesim: listening on http://127.0.0.1:%d/\n", sim.port());
    // When stdout is a pipe it is fully buffered, so the listening line is flushed for a parent
    // process waiting to read it.
    fflush(stdout);
    int sig = 0;
    // The main thread waits here until SIGINT or SIGTERM arrives; which of the two came is not
    // used.
    sigwait(&set, &sig);
    // Stopped before the count is read, so requests answered while stopping are counted too.
    sim.Stop();
    printf("servicesim: %zu requests served\n", sim.Requests().size());
  } catch (const std::exception& e) {
    fprintf(stderr, "servicesim: %s\n", e.what());
    return 1;
  }
  return 0;
}
