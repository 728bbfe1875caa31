// Base64Encode against OpenSSL's EVP_EncodeBlock on 64 MiB of random bytes, and UTF8toSJIS
// against a plain iconv loop on 16 MiB of Japanese UTF-8 text. Each pair is measured in the
// same run and reported as a ratio (reference time / our time: above 1 means we are faster).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base64.h"
#include "utf8sjis.h"

namespace {

const size_t kBase64Bytes = 64u << 20;
const size_t kTextBytes = 16u << 20;

const std::vector<unsigned char>& RandomData() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kBase64Bytes);
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < d.size(); i += 8) {
      uint64_t v = rng();
      memcpy(d.data() + i, &v, 8);
    }
    return d;
  }();
  return data;
}

// Japanese text as a server reply would carry it: kana and level-1 kanji (taken from the
// Shift-JIS table through iconv), with some ASCII for keys, digits and punctuation.
const std::string& JapaneseText() {
  static const std::string text = [] {
    std::vector<std::string> chars;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    auto add_sjis = [&](unsigned lead, unsigned trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      char out[8];
      char* ip = in;
      char* op = out;
      size_t il = 2, ol = sizeof out;
      if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1)) chars.emplace_back(out, op - out);
    };
    for (unsigned t = 0x9F; t <= 0xF1; ++t) add_sjis(0x82, t);  // hiragana
    for (unsigned t = 0x40; t <= 0x96; ++t) add_sjis(0x83, t);  // katakana
    for (unsigned l = 0x88; l <= 0x98; ++l) {
      for (unsigned t = 0x40; t <= 0xFC; ++t) {
        if (t != 0x7F) add_sjis(l, t);
      }
    }
    iconv_close(cd);
    std::mt19937 rng(7);
    std::string s;
    s.reserve(kTextBytes + 64);
    const char* ascii[] = {"{\"name\":\"", "\",\"id\":12345,", " ", "\r\n", "ABC-01", "\"}"};
    while (s.size() < kTextBytes - 16) {
      if (rng() % 8 == 0) {
        s += ascii[rng() % 6];
      } else {
        s += chars[rng() % chars.size()];
      }
    }
    return s;
  }();
  return text;
}

void BM_Base64Encode(benchmark::State& state) {
  const auto& data = RandomData();
  std::vector<char> out(Base64BufferSize(data.size()));
  for (auto _ : state) {
    Base64Encode(data.data(), data.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_EVP_EncodeBlock(benchmark::State& state) {
  const auto& data = RandomData();
  std::vector<unsigned char> out(Base64BufferSize(data.size()));
  for (auto _ : state) {
    EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_UTF8toSJIS(benchmark::State& state) {
  const auto& text = JapaneseText();
  std::vector<char> out(text.size() + 1);
  UTF8toSJIS("\xE3\x81\x82", out.data(), out.size());  // the one-time table outside the timing
  for (auto _ : state) {
    int n = UTF8toSJIS(text.c_str(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_IconvUtf8ToCp932(benchmark::State& state) {
  const auto& text = JapaneseText();
  std::vector<char> out(text.size() + 1);
  iconv_t cd = iconv_open("CP932", "UTF-8");
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(text.data());
    size_t il = text.size();
    char* op = out.data();
    size_t ol = out.size() - 1;
    while (il > 0) {
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
        // A character the table lacks: write the default and go on, as the system does.
        if (ol == 0) break;
        *op++ = '?';
        --ol;
        ++ip;
        --il;
        while (il > 0 && (static_cast<unsigned char>(*ip) & 0xC0) == 0x80) ++ip, --il;
      }
    }
    *op = 0;
    benchmark::DoNotOptimize(op);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EVP_EncodeBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UTF8toSJIS)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_IconvUtf8ToCp932)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps every run's time per iteration, and prints the ordinary table as well.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RandomData();
  JapaneseText();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* ref, const char* label) {
    // Run names carry their settings ("BM_x/min_time:1.000"): match on the name before them.
    auto find = [&](const std::string& name) {
      for (const auto& [run, t] : reporter.times) {
        if (run == name || run.rfind(name + "/", 0) == 0) return t;
      }
      return 0.0;
    };
    double a = find(ours), b = find(ref);
    if (a <= 0 || b <= 0) return;
    printf("%-58s %6.2fx\n", label, b / a);
  };
  printf("\nRatios (reference time / our time; above 1.00 means ahead of the reference):\n");
  ratio("BM_Base64Encode", "BM_EVP_EncodeBlock",
        "Base64Encode vs EVP_EncodeBlock, 64 MiB");
  ratio("BM_UTF8toSJIS", "BM_IconvUtf8ToCp932",
        "UTF8toSJIS vs iconv UTF-8 -> CP932, 16 MiB Japanese text");
  benchmark::Shutdown();
  return 0;
}
