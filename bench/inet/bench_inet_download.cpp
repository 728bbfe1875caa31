// Downloads of 64 KiB, 1 MiB, 8 MiB and 64 MiB through the control's HTTP client, against
// libcurl's own easy interface on the same loopback server in the same run, timed in
// interleaved turns and reported as the ratio of the medians (1.0: as fast; see ../benchpair.h).
//
// The server is the bench's own: every reply is prepared once, head and body in one buffer, and
// written from there for each request, so that the figures are those of the clients and not of
// a server that builds or copies its reply per request (curl alone well over 1 GB/s here).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../benchpair.h"
#include "inetsvr.h"

namespace {

const size_t kSizes[] = {64u << 10, 1u << 20, 8u << 20, 64u << 20};

class PreparedServer {
 public:
  PreparedServer() {
    for (size_t n : kSizes) {
      std::string body(n, '\0');
      for (size_t i = 0; i < n; ++i) body[i] = char(i * 31 + (i >> 12));
      replies_["/" + std::to_string(n)] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                          "Content-Length: " + std::to_string(n) + "\r\n\r\n" + body;
    }
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, (sockaddr*)&a, sizeof a) != 0 || listen(fd_, 64) != 0 ||
        getsockname(fd_, (sockaddr*)&a, &len) != 0) {
      perror("bench server");
      exit(2);
    }
    port_ = ntohs(a.sin_port);
    std::thread([this] { Accept(); }).detach();
  }
  int port() const { return port_; }

 private:
  void Accept() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::thread([this, c] { Serve(c); }).detach();
    }
  }
  // Requests on one connection in turn; the path picks the prepared reply, anything else 404.
  void Serve(int c) {
    std::string in;
    char buf[4096];
    static const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) {
          close(c);
          return;
        }
        in.append(buf, size_t(n));
      }
      const size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
      auto it = replies_.find(in.substr(sp1 + 1, sp2 - sp1 - 1));
      const std::string& reply = it == replies_.end() ? missing : it->second;
      const bool head = in.compare(0, 5, "HEAD ") == 0;
      in.erase(0, end + 4);
      const size_t total = head ? reply.find("\r\n\r\n") + 4 : reply.size();
      for (size_t sent = 0; sent < total;) {
        ssize_t n = send(c, reply.data() + sent, total - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          close(c);
          return;
        }
        sent += size_t(n);
      }
    }
  }
  std::map<std::string, std::string> replies_;
  int fd_ = -1;
  int port_ = 0;
};

PreparedServer& Server() {
  static PreparedServer* s = new PreparedServer;
  return *s;
}

// The reference writes the body into one buffer kept from call to call, its pages faulted in
// once: libcurl's side does no more than it must (on this virtual machine a fresh buffer's page
// faults alone would cost more than the transfer).
struct Sink {
  std::vector<char> buf = std::vector<char>(kSizes[3]);
  size_t len = 0;
};

size_t Append(char* data, size_t size, size_t n, void* out) {
  auto* sink = static_cast<Sink*>(out);
  const size_t k = size * n;
  if (sink->len + k > sink->buf.size()) return 0;  // more than asked for: fail the transfer
  memcpy(sink->buf.data() + sink->len, data, k);
  sink->len += k;
  return k;
}

bool CurlGet(size_t bytes) {
  static Sink sink;
  sink.len = 0;
  const std::string url = "http://127.0.0.1:" + std::to_string(Server().port()) + "/" + std::to_string(bytes);
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(e);
  curl_easy_cleanup(e);
  return rc == CURLE_OK && sink.len == bytes;
}

bool ClientGet(size_t bytes) {
  InetSvrParam p;
  InitInetSvrParam(&p);
  strcpy(p.ServerAddr, "127.0.0.1");
  snprintf(p.Param, sizeof p.Param, "/%zu", bytes);
  p.Port = Server().port();
  p.ProxyMode = 0;
  int rc = GetInetSvr_PageData_Retry(&p);
  bool ok = rc == 0 && p.RecvLen == (int)bytes;
  Close_GetInetSvr_PageData(&p);
  return ok;
}

void Must(bool ok) {
  if (!ok) {
    fprintf(stderr, "download failed\n");
    exit(1);
  }
}

void BM_Client(benchmark::State& state) {
  for (auto _ : state) Must(ClientGet(size_t(state.range(0))));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Curl(benchmark::State& state) {
  for (auto _ : state) Must(CurlGet(size_t(state.range(0))));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_Client)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  FILE* out = benchpair::RatioStream(argc, argv);
  benchmark::Initialize(&argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Server();
  benchmark::RunSpecifiedBenchmarks();
  benchpair::PrintHeader(out);
  for (size_t n : kSizes) {
    auto r = benchpair::Run([n] { Must(ClientGet(n)); }, [n] { Must(CurlGet(n)); }, n >= (64u << 20) ? 9 : 21);
    char extra[96];
    snprintf(extra, sizeof extra, "  client %.0f MB/s, curl %.0f MB/s", n / r.ours / 1e6, n / r.ref / 1e6);
    const std::string label = "HTTP client vs libcurl easy, " +
                              (n >= (1u << 20) ? std::to_string(n >> 20) + " MiB" : std::to_string(n >> 10) + " KiB");
    benchpair::Print(out, label, r, extra);
  }
  benchmark::Shutdown();
  return 0;
}
