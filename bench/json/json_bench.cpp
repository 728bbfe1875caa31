// JSonDecode on batch print list replies of 64 KiB, 1 MiB and 16 MiB against nlohmann::json
// parsing the same bytes. Both sides include building their result and freeing it. The reply is
// ASCII so that both parsers take the same bytes as valid text. Besides the table, the two sides
// are timed in interleaved turns and compared by their medians (see ../benchpair.h), the cost
// per byte at 16 MiB is set against that at 1 MiB, and the peak memory of one decode is measured
// in a fresh child process (its rise of the resident set above what it held before the call).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../benchpair.h"
#include "datalist.h"
#include "datalistfind.h"
#include "jsondecode.h"

namespace {

const size_t kSizes[] = {64u << 10, 1u << 20, 16u << 20};

// One object per job with the fields the list request reads, as the server sends them.
const std::string& BatchListReply(size_t bytes) {
  static std::map<size_t, std::string> made;
  auto it = made.find(bytes);
  if (it != made.end()) return it->second;
  std::string s = "{\"StatusCode\":0,\"Message\":\"\",\"List\":[";
  s.reserve(bytes);
  char job[512];
  for (int i = 0; s.size() < bytes - sizeof job; i++) {
    snprintf(job, sizeof job,
             "%s{\"PrnReqID\":\"R%08d\",\"TantoNCD\":\"%06d\",\"PrnSvrName\":\"\",\"FilePath\":\"\","
             "\"PrnSts\":\"%d\",\"PrinterName\":\"Printer %d\",\"TrayName\":\"Tray %d\",\"Duplex\":%d,"
             "\"Orientation\":%d,\"KaishaName\":\"Company %05d\",\"ChohyoName\":\"Report %d\","
             "\"ErrCode\":0}",
             i == 0 ? "" : ",", i, i % 1000, i % 2, i % 4, i % 3, i % 2, i % 2 + 1, i, i % 50);
    s += job;
  }
  s += "]}";
  s.append(bytes - s.size(), ' ');  // exactly the size asked; trailing blanks are valid JSON
  return made.emplace(bytes, std::move(s)).first->second;
}

int DecodeOurs(const std::string& text) {
  DataList list;
  DataList_Init(&list);
  int count = 0;
  JSonDecode(text.c_str(), &list, &count);
  benchmark::DoNotOptimize(DataList_Find(list, "StatusCode"));
  DataList_Free(&list);
  return count - 1;
}

size_t DecodeReference(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text);
  benchmark::DoNotOptimize(j["StatusCode"]);
  return j["List"].size();
}

void BM_JSonDecode(benchmark::State& state) {
  const std::string& text = BatchListReply(size_t(state.range(0)));
  int jobs = 0;
  for (auto _ : state) jobs = DecodeOurs(text);
  state.counters["jobs"] = jobs;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = BatchListReply(size_t(state.range(0)));
  size_t jobs = 0;
  for (auto _ : state) jobs = DecodeReference(text);
  state.counters["jobs"] = double(jobs);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_JSonDecode)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return atol(line.c_str() + n + 1);
  }
  return -1;
}

// In the child: the rise of the peak resident set over the resident set before one decode, in
// bytes, written to standard output.
int PeakChild(const char* which, size_t bytes) {
  const std::string& text = BatchListReply(bytes);
  std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak at the present size
  const long before = StatusKiB("VmRSS:");
  if (strcmp(which, "ours") == 0) DecodeOurs(text); else DecodeReference(text);
  const long peak = StatusKiB("VmHWM:");
  printf("%ld\n", peak >= 0 && before >= 0 ? (peak - before) * 1024 : -1);
  return 0;
}

// Measured in a freshly started copy of this program, so that heap pages that earlier runs left
// behind do not hide the rise.
double PeakBytes(const char* which, size_t bytes) {
  const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --peak-child=" + which + ":" +
                          std::to_string(bytes);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  long rise = -1;
  if (fscanf(p, "%ld", &rise) != 1) rise = -1;
  pclose(p);
  return double(rise);
}

std::string SizeName(size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strncmp(argv[1], "--peak-child=", 13) == 0) {
    std::string arg = argv[1] + 13;
    const size_t colon = arg.find(':');
    if (colon == std::string::npos) return 2;
    return PeakChild(arg.substr(0, colon).c_str(), size_t(atoll(arg.c_str() + colon + 1)));
  }
  FILE* out = benchpair::RatioStream(argc, argv);
  benchmark::Initialize(&argc, argv);
  for (size_t n : kSizes) BatchListReply(n);
  benchmark::RunSpecifiedBenchmarks();

  benchpair::PrintHeader(out);
  std::map<size_t, benchpair::Result> results;
  for (size_t n : kSizes) {
    const std::string& text = BatchListReply(n);
    const int reps = n >= (8u << 20) ? 7 : 15;
    results[n] = benchpair::Run([&] { DecodeOurs(text); }, [&] { DecodeReference(text); }, reps);
    benchpair::Print(out, "JSonDecode vs nlohmann::json::parse, " + SizeName(n) + " batch list", results[n]);
  }
  const double perByte1 = results[1u << 20].ours / double(1u << 20);
  const double perByte16 = results[16u << 20].ours / double(16u << 20);
  fprintf(out, "%-56s %6.2fx  (%.1f ns/byte at 16 MiB, %.1f ns/byte at 1 MiB)\n",
          "JSonDecode cost per byte, 16 MiB / 1 MiB", perByte16 / perByte1, perByte16 * 1e9,
          perByte1 * 1e9);
  fprintf(out, "\nPeak memory of one decode (rise of the resident set, times the input):\n");
  for (size_t n : kSizes) {
    const double ours = PeakBytes("ours", n);
    const double ref = PeakBytes("ref", n);
    fprintf(out, "%-56s %6.2fx  (%.1f MB; nlohmann::json %.2fx, %.1f MB)\n",
            ("JSonDecode, " + SizeName(n)).c_str(), ours / double(n), ours / 1e6, ref / double(n),
            ref / 1e6);
  }
  benchmark::Shutdown();
  return 0;
}
