// Downloading 64 MiB from the loopback server through the control's HTTP client, against
// libcurl's own easy interface on the same server in the same run. Reports the client's rate as
// a ratio of libcurl's (1.0: as fast).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <string>

#include "httpserver.h"
#include "inetsvr.h"

namespace {

constexpr size_t kBody = 64u << 20;

vstest::HttpTestServer& Server() {
  static vstest::HttpTestServer* srv = [] {
    auto* s = new vstest::HttpTestServer;
    std::string body(kBody, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 31 + (i >> 12));
    s->SetReply({.body = std::move(body)});
    return s;
  }();
  return *srv;
}

size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

double CurlSeconds(const std::string& url) {
  std::string got;
  auto t0 = std::chrono::steady_clock::now();
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &got);
  CURLcode rc = curl_easy_perform(e);
  curl_easy_cleanup(e);
  auto t1 = std::chrono::steady_clock::now();
  if (rc != CURLE_OK || got.size() != kBody) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

double ClientSeconds(int port) {
  InetSvrParam p;
  InitInetSvrParam(&p);
  strcpy(p.ServerAddr, "127.0.0.1");
  strcpy(p.Param, "/data");
  p.Port = port;
  p.ProxyMode = 0;
  auto t0 = std::chrono::steady_clock::now();
  int rc = GetInetSvr_PageData_Retry(&p);
  auto t1 = std::chrono::steady_clock::now();
  bool ok = rc == 0 && p.RecvLen == (int)kBody;
  Close_GetInetSvr_PageData(&p);
  return ok ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void BM_Download64MiB(benchmark::State& state) {
  int port = Server().port();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/data";
  double curl_total = 0, client_total = 0;
  for (auto _ : state) {
    double c = CurlSeconds(url);
    double m = ClientSeconds(port);
    if (c < 0 || m < 0) {
      state.SkipWithError("download failed");
      return;
    }
    curl_total += c;
    client_total += m;
    state.SetIterationTime(m);
  }
  double mib = double(kBody) / (1 << 20) * state.iterations();
  state.counters["client_MiBps"] = mib / client_total;
  state.counters["curl_MiBps"] = mib / curl_total;
  state.counters["ratio"] = curl_total / client_total;
}

BENCHMARK(BM_Download64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
