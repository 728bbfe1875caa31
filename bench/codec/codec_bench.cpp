// Base64Encode and Base64Decode against OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock on 64 MiB
// of random bytes, and UTF8toSJIS against a plain iconv loop on 16 MiB of Japanese UTF-8 text.
// Each pair is timed in interleaved turns in the same run and reported as the ratio of the
// medians (reference time / our time: above 1 means we are faster; see ../benchpair.h).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../benchpair.h"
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

const std::string& Base64Text() {
  static const std::string text = [] {
    const auto& data = RandomData();
    std::vector<char> out(Base64BufferSize(data.size()));
    Base64Encode(data.data(), data.size(), out.data());
    return std::string(out.data());
  }();
  return text;
}

std::vector<unsigned char>& Scratch() {
  static std::vector<unsigned char> buf(Base64BufferSize(kBase64Bytes));
  return buf;
}

void EncodeOurs() {
  const auto& data = RandomData();
  Base64Encode(data.data(), data.size(), reinterpret_cast<char*>(Scratch().data()));
  benchmark::DoNotOptimize(Scratch().data());
}

void EncodeReference() {
  const auto& data = RandomData();
  EVP_EncodeBlock(Scratch().data(), data.data(), static_cast<int>(data.size()));
  benchmark::DoNotOptimize(Scratch().data());
}

void DecodeOurs() {
  size_t len = 0;
  Base64Decode(Base64Text().c_str(), Scratch().data(), &len);
  if (len != kBase64Bytes) abort();
  benchmark::DoNotOptimize(Scratch().data());
}

void DecodeReference() {
  const std::string& text = Base64Text();
  // The length includes the bytes that the final padding stands for (none here: 64 MiB is a
  // multiple of three plus one, so the text ends in "==" and the figure is two above).
  int n = EVP_DecodeBlock(Scratch().data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < int(kBase64Bytes)) abort();
  benchmark::DoNotOptimize(Scratch().data());
}

void BM_Base64Encode(benchmark::State& state) {
  for (auto _ : state) EncodeOurs();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBase64Bytes));
}

void BM_EVP_EncodeBlock(benchmark::State& state) {
  for (auto _ : state) EncodeReference();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBase64Bytes));
}

void BM_Base64Decode(benchmark::State& state) {
  for (auto _ : state) DecodeOurs();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBase64Bytes));
}

void BM_EVP_DecodeBlock(benchmark::State& state) {
  for (auto _ : state) DecodeReference();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBase64Bytes));
}

std::vector<char>& SjisOut() {
  static std::vector<char> out(kTextBytes + 1);
  return out;
}

void Utf8Ours() {
  const auto& text = JapaneseText();
  int n = UTF8toSJIS(text.c_str(), SjisOut().data(), SjisOut().size());
  benchmark::DoNotOptimize(n);
}

void Utf8Reference(iconv_t cd) {
  const auto& text = JapaneseText();
  std::vector<char>& out = SjisOut();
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

void BM_UTF8toSJIS(benchmark::State& state) {
  for (auto _ : state) Utf8Ours();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JapaneseText().size()));
}

void BM_IconvUtf8ToCp932(benchmark::State& state) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  for (auto _ : state) Utf8Reference(cd);
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(JapaneseText().size()));
}

BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EVP_EncodeBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EVP_DecodeBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UTF8toSJIS)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_IconvUtf8ToCp932)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  FILE* out = benchpair::RatioStream(argc, argv);
  benchmark::Initialize(&argc, argv);
  RandomData();
  Base64Text();
  JapaneseText();
  UTF8toSJIS("\xE3\x81\x82", SjisOut().data(), SjisOut().size());  // the one-time table
  benchmark::RunSpecifiedBenchmarks();
  benchpair::PrintHeader(out);
  benchpair::Print(out, "Base64Encode vs EVP_EncodeBlock, 64 MiB",
                   benchpair::Run(EncodeOurs, EncodeReference, 11));
  benchpair::Print(out, "Base64Decode vs EVP_DecodeBlock, 64 MiB",
                   benchpair::Run(DecodeOurs, DecodeReference, 11));
  iconv_t cd = iconv_open("CP932", "UTF-8");
  benchpair::Print(out, "UTF8toSJIS vs iconv UTF-8 -> CP932, 16 MiB Japanese text",
                   benchpair::Run(Utf8Ours, [cd] { Utf8Reference(cd); }, 11));
  iconv_close(cd);
  benchmark::Shutdown();
  return 0;
}
