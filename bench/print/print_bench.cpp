// The report engine's print path against the bare work it cannot avoid, measured in the same
// run on the same 20-page document: OpenBase64Document, the page count and PrintOut to the
// embedded printer set, through IDispatch::Invoke as the print stage calls them, against
// OpenSSL's EVP_DecodeBlock, qpdf's open and page count and a plain write of the PDF to a file.
// Two documents: text only (small: the print facility's fixed work per job weighs most), and
// the same with a scanned picture on every page. Reported as the ratio of the medians of
// repetitions (engine time / bare time; the goal is 1.2 or less). The print facility's job
// alone, against the plain write it stands for, is measured too: it shows how much of the
// difference is the facility's (its printer lookup, job numbering and settings record) rather
// than the engine's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <qpdf/QPDF.hh>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base64of.h"
#include "comobj.h"
#include "printjob.h"
#include "reportengine.h"
#include "scenario.h"

extern "C" HRESULT DllRegisterServer();

namespace {

const char kPrinter[] = "Bench Printer";

struct Document {
  const char* label;
  std::string pdf;
  std::string base64;
  size_t padding = 0;
  BSTR base64_bstr = nullptr;
};

struct Setup {
  std::string root;
  Document docs[2] = {{"20 pages of text"}, {"20 pages of text, a scanned picture on each"}};
  BSTR printer = nullptr;
  BSTR title = nullptr;
  IDispatch* engine = nullptr;
};

Setup& TheSetup() {
  static Setup s;
  return s;
}

HRESULT Call(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return d->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
}

VARIANT Bstr(BSTR b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = b;  // borrowed: never cleared here
  return v;
}

// Empties the printers' job folders (the folders stay, as they do on a machine that prints).
void RemoveJobs() {
  std::error_code ec;
  for (const auto& folder : std::filesystem::directory_iterator(plat::EmbeddedPrinterFolder(), ec)) {
    if (!folder.is_directory()) continue;
    for (const auto& job : std::filesystem::directory_iterator(folder.path(), ec))
      std::filesystem::remove(job.path(), ec);
  }
}

void BM_EnginePrintPath(benchmark::State& state) {
  Setup& s = TheSetup();
  const Document& d = s.docs[state.range(0)];
  for (auto _ : state) {
    VARIANT r;
    VariantInit(&r);
    Call(s.engine, DISPID_RE_OPENBASE64DOCUMENT, DISPATCH_METHOD, {Bstr(d.base64_bstr)}, &r);
    if (r.lVal != RE_OK) state.SkipWithError("open failed");
    VARIANT doc;
    VariantInit(&doc);
    Call(s.engine, DISPID_RE_DOCUMENT, DISPATCH_PROPERTYGET, {}, &doc);
    VARIANT pages;
    VariantInit(&pages);
    Call(doc.pdispVal, DISPID_RE_ALLPAGES, DISPATCH_PROPERTYGET, {}, &pages);
    if (pages.lVal != 20) state.SkipWithError("wrong page count");
    VariantClear(&doc);
    VARIANT two;
    VariantInit(&two);
    two.vt = VT_I4;
    two.lVal = 2;
    Call(s.engine, DISPID_RE_PRINTOUT, DISPATCH_METHOD, {Bstr(s.printer), Bstr(s.title), two}, &r);
    if (r.lVal != RE_OK) state.SkipWithError("print failed");
    Call(s.engine, DISPID_RE_CLOSEDOCUMENT, DISPATCH_METHOD, {}, &r);
    state.PauseTiming();
    RemoveJobs();
    state.ResumeTiming();
  }
}

void BM_BareWork(benchmark::State& state) {
  const Document& d = TheSetup().docs[state.range(0)];
  std::string folder = plat::EmbeddedPrinterFolder() + "/bare";
  std::filesystem::create_directory(folder);
  std::string path = folder + "/copy.pdf";
  for (auto _ : state) {
    std::vector<unsigned char> bytes(d.base64.size() / 4 * 3);
    int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(d.base64.data()),
                            static_cast<int>(d.base64.size()));
    if (n < 0) state.SkipWithError("decode failed");
    n -= static_cast<int>(d.padding);  // EVP_DecodeBlock counts the padding as zero bytes
    QPDF pdf;
    pdf.processMemoryFile("bench", reinterpret_cast<const char*>(bytes.data()),
                          static_cast<size_t>(n));
    if (pdf.getAllPages().size() != 20) state.SkipWithError("wrong page count");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bytes.data(), static_cast<size_t>(n)) != n)
      state.SkipWithError("write failed");
    close(fd);
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
}

void BM_FacilityJob(benchmark::State& state) {
  const Document& d = TheSetup().docs[state.range(0)];
  plat::PrintSettings settings;
  settings.bin = 1;
  settings.pages = 20;
  for (auto _ : state) {
    if (plat::PrintDocument(kPrinter, d.pdf.data(), d.pdf.size(), settings, "REQ-BENCH") != 0)
      state.SkipWithError("print failed");
    state.PauseTiming();
    RemoveJobs();
    state.ResumeTiming();
  }
}

void BM_PlainWrite(benchmark::State& state) {
  const Document& d = TheSetup().docs[state.range(0)];
  std::string folder = plat::EmbeddedPrinterFolder() + "/bare";
  std::filesystem::create_directory(folder);
  std::string path = folder + "/copy.pdf";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, d.pdf.data(), d.pdf.size()) != static_cast<ssize_t>(d.pdf.size()))
      state.SkipWithError("write failed");
    close(fd);
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
}

BENCHMARK(BM_EnginePrintPath)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.5)
    ->Repetitions(15);
BENCHMARK(BM_BareWork)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.5)
    ->Repetitions(15);
BENCHMARK(BM_FacilityJob)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.2)
    ->Repetitions(15);
BENCHMARK(BM_PlainWrite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(0.2)
    ->Repetitions(15);

// Keeps the medians of each benchmark's repetitions (CPU and real time), and prints the
// ordinary table as well.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double cpu = 0, real = 0;
  };
  std::map<std::string, Times> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name + "/" + r.run_name.args] = {r.GetAdjustedCPUTime(),
                                                                     r.GetAdjustedRealTime()};
    ConsoleReporter::ReportRuns(runs);
  }
};

bool Prepare() {
  Setup& s = TheSetup();
  char tmpl[] = "/tmp/bench-print-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  s.root = tmpl;
  setenv("VS_PLAT_ROOT", s.root.c_str(), 1);
  setenv("VS_PLAT_PRINT", "embedded", 1);
  plat::EmbeddedPrinter printer;
  printer.name = kPrinter;
  printer.bins = {{1, "Upper"}, {2, "Lower"}};
  std::string error;
  if (!plat::AddEmbeddedPrinter(printer, &error)) {
    fprintf(stderr, "printer: %s\n", error.c_str());
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    Document& d = s.docs[i];
    d.pdf = servicesim::MakePdf(
        {.pages = 20, .title = "Bench", .lines_per_page = 45, .image_side = i ? 128 : 0});
    d.base64 = vstest::Base64Of(d.pdf);
    d.padding = d.base64.size() - d.base64.find_last_not_of('=') - 1;
    d.base64_bstr = plat::Utf8ToBstr(d.base64);
  }
  s.printer = plat::Utf8ToBstr(kPrinter);
  s.title = plat::Utf8ToBstr("REQ-BENCH");
  if (FAILED(CoInitialize(nullptr)) || DllRegisterServer() != S_OK) return false;
  return SUCCEEDED(CoCreateInstance(CLSID_CoReports, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICoReports, reinterpret_cast<void**>(&s.engine)));
}

void Finish() {
  Setup& s = TheSetup();
  if (s.engine) s.engine->Release();
  for (auto& d : s.docs) SysFreeString(d.base64_bstr);
  SysFreeString(s.printer);
  SysFreeString(s.title);
  CoUninitialize();
  std::error_code ec;
  std::filesystem::remove_all(s.root, ec);
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the engine and of the bare work take turns, so that a busy machine weighs
  // on both alike (a flag given on the command line still counts: the last one wins).
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (!Prepare()) {
    fprintf(stderr, "bench_print: the engine could not be set up\n");
    Finish();
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\nEngine print path / bare work, medians of the repetitions (goal: 1.20x or less):\n");
  for (int i = 0; i < 2; ++i) {
    const Document& d = TheSetup().docs[i];
    auto engine = reporter.medians["BM_EnginePrintPath/" + std::to_string(i)];
    auto bare = reporter.medians["BM_BareWork/" + std::to_string(i)];
    auto job = reporter.medians["BM_FacilityJob/" + std::to_string(i)];
    auto write = reporter.medians["BM_PlainWrite/" + std::to_string(i)];
    if (engine.cpu <= 0 || bare.cpu <= 0 || engine.real <= 0 || bare.real <= 0) continue;
    printf("  %s, %zu bytes of PDF:\n", d.label, d.pdf.size());
    printf("    CPU  %.3f / %.3f ms = %.2fx\n", engine.cpu, bare.cpu, engine.cpu / bare.cpu);
    printf("    real %.3f / %.3f ms = %.2fx\n", engine.real, bare.real, engine.real / bare.real);
    if (job.cpu > 0 && write.cpu > 0) {
      double extra = job.cpu - write.cpu;
      printf("    of which the print facility's job over a plain write: %.3f - %.3f = %.3f ms CPU;"
             " without it %.2fx\n",
             job.cpu, write.cpu, extra, (engine.cpu - extra) / bare.cpu);
    }
  }
  Finish();
  benchmark::Shutdown();
  return 0;
}
