// JSonDecode on a 1 MiB batch print list reply against nlohmann::json parsing the same bytes,
// measured in the same run and reported as a ratio (reference time / our time: above 1 means
// we are faster). Both sides include building their result and freeing it. The reply is ASCII
// so that both parsers take the same bytes as valid text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datalist.h"
#include "datalistfind.h"
#include "jsondecode.h"

namespace {

const size_t kReplyBytes = 1u << 20;

// One object per job with the fields the list request reads, as the server sends them.
const std::string& BatchListReply() {
  static const std::string text = [] {
    std::string s = "{\"StatusCode\":0,\"Message\":\"\",\"List\":[";
    char job[512];
    for (int i = 0; s.size() < kReplyBytes - sizeof job; i++) {
      snprintf(job, sizeof job,
               "%s{\"PrnReqID\":\"R%08d\",\"TantoNCD\":\"%06d\",\"PrnSvrName\":\"\",\"FilePath\":\"\","
               "\"PrnSts\":\"%d\",\"PrinterName\":\"Printer %d\",\"TrayName\":\"Tray %d\",\"Duplex\":%d,"
               "\"Orientation\":%d,\"KaishaName\":\"Company %05d\",\"ChohyoName\":\"Report %d\","
               "\"ErrCode\":0}",
               i == 0 ? "" : ",", i, i % 1000, i % 2, i % 4, i % 3, i % 2, i % 2 + 1, i, i % 50);
      s += job;
    }
    s += "]}";
    s.append(kReplyBytes - s.size(), ' ');  // exactly 1 MiB; trailing blanks are valid JSON
    return s;
  }();
  return text;
}

void BM_JSonDecode(benchmark::State& state) {
  const std::string& text = BatchListReply();
  int jobs = 0;
  for (auto _ : state) {
    DataList list;
    DataList_Init(&list);
    int count = 0;
    JSonDecode(text.c_str(), &list, &count);
    jobs = count - 1;
    benchmark::DoNotOptimize(DataList_Find(list, "StatusCode"));
    DataList_Free(&list);
  }
  state.counters["jobs"] = jobs;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = BatchListReply();
  size_t jobs = 0;
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(text);
    jobs = j["List"].size();
    benchmark::DoNotOptimize(j["StatusCode"]);
  }
  state.counters["jobs"] = double(jobs);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_JSonDecode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BatchListReply();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto find = [&](const std::string& name) {
    for (const auto& [run, t] : reporter.times) {
      if (run == name || run.rfind(name + "/", 0) == 0) return t;
    }
    return 0.0;
  };
  const double ours = find("BM_JSonDecode"), ref = find("BM_NlohmannParse");
  if (ours > 0 && ref > 0) {
    printf("\nRatio (reference time / our time; above 1.00 means ahead of the reference):\n");
    printf("%-58s %6.2fx\n", "JSonDecode vs nlohmann::json::parse, 1 MiB batch list", ref / ours);
  }
  benchmark::Shutdown();
  return 0;
}
