// The HTTP client's exchange and retries against the loopback server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debuglog.h"
#include "httpserver.h"
#include "inetsvr.h"
#include "logtext.h"
#include "memtrack.h"
#include "platform.h"
#include "testca.h"
#include "testsupport.h"
#include "windows.h"

using vstest::HttpReply;
using vstest::HttpRequestRecord;
using vstest::HttpTestServer;

namespace {

class InetSvr : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugLogFolder((dir_.path() + "/").c_str());
    g_InetLogOn = 0;
  }
  void TearDown() override {
    SetDebugLogFolder("");
    g_InetLogOn = 0;
  }
  std::string Log() const { return vstest::ReadDebugLogUtf8(dir_.path()); }

  static void Target(InetSvrParam* p, const HttpTestServer& srv, const char* path = "/x") {
    InitInetSvrParam(p);
    strcpy(p->ServerAddr, "127.0.0.1");
    strcpy(p->Param, path);
    p->Port = srv.port();
    p->ProxyMode = 0;
    p->HttpOrHttps = srv.tls() ? 1 : 0;
  }
  static void Post(InetSvrParam* p, const std::string& body) {
    p->PostFlag = 1;
    ASSERT_EQ(GetInetSvr_PageData_AllocPost(p, (int)body.size() + 1), 0);
    memcpy(p->PostData, body.c_str(), body.size() + 1);
  }
  static std::string Body(const InetSvrParam& p) {
    return p.RecvData ? std::string(p.RecvData, p.RecvLen) : std::string();
  }

  vstest::TempDir dir_;
};

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('A' + (i * 13 + i / 509) % 26);
  return s;
}

}  // namespace

TEST_F(InetSvr, PostGoesOutExactlyAndTheReplyComesBack) {
  HttpTestServer srv;
  srv.SetReply({.status = 200, .body = "{\"ErrCode\":\"0\"}"});
  InetSvrParam p;
  Target(&p, srv, "/Ruvix/print/List.action");
  Post(&p, "userid=u%261&param={\"a\":\"b\"}");
  ASSERT_EQ(GetInetSvr_PageData_Retry(&p), 0);
  EXPECT_EQ(p.Status_Code, 200);
  EXPECT_EQ(Body(p), "{\"ErrCode\":\"0\"}");
  EXPECT_EQ(p.RecvData[p.RecvLen], 0);  // the added room is cleared
  ASSERT_EQ(srv.RequestCount(), 1u);
  EXPECT_EQ(srv.Requests()[0].raw,
            "POST /Ruvix/print/List.action HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(srv.port()) + "\r\n"
            "User-Agent: qolmprn_avx\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 28\r\n\r\n"
            "userid=u%261&param={\"a\":\"b\"}");
  Close_GetInetSvr_PageData(&p);
  EXPECT_EQ(p.RecvData, nullptr);
  EXPECT_EQ(p.PostData, nullptr);
  EXPECT_EQ(p.Status_Code, 200);  // the results stay for the caller
}

TEST_F(InetSvr, GetPassesStatusAndBodyThroughAndAnEmptyBodyLeavesNoBuffer) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "page"}, {404, "nope"}, {500, "boom"}, {200, ""}, {302, ""}};
  HttpTestServer srv;
  for (const auto& k : cases) {
    srv.SetReply({.status = k.status, .body = k.body});
    InetSvrParam p;
    Target(&p, srv);
    p.HttpOrHttps = 2;  // anything but 1 is plain HTTP
    EXPECT_EQ(GetInetSvr_PageData(&p), 0) << k.status;
    EXPECT_EQ(p.Status_Code, k.status);
    EXPECT_EQ(Body(p), k.body);
    if (k.body.empty()) {
      EXPECT_EQ(p.RecvData, nullptr);
      EXPECT_EQ(p.RecvLen, 0);
    }
    Close_GetInetSvr_PageData(&p);
  }
  EXPECT_EQ(srv.Requests()[0].raw.substr(0, 15), "GET /x HTTP/1.1");
}

TEST_F(InetSvr, BufferIsSizedFromTheLengthOrDoublesAndLogsEachStep) {
  g_InetLogOn = 1;
  HttpTestServer srv;
  const long long kNone = -2;  // the reply announces no length and ends with the connection
  struct Case {
    int size;
    long long announced;
    std::vector<int> steps;  // the buffer sizes logged, in order
  } cases[] = {
      {524288, -1, {524289}},
      {524289, -1, {524290}},
      {524288, kNone, {524288, 1048576}},
      {3 << 20, kNone, {524288, 1048576, 2097152, 4194304}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.size) + " announced " + std::to_string(k.announced));
    std::string body = Bytes(k.size);
    srv.SetReply({.body = body, .content_length = k.announced, .close_after = k.announced != -1});
    InetSvrParam p;
    Target(&p, srv);
    std::string before = Log();
    ASSERT_EQ(GetInetSvr_PageData(&p), 0);
    ASSERT_EQ(p.RecvLen, k.size);
    EXPECT_EQ(Body(p), body);
    EXPECT_EQ(p.RecvData[k.size], 0);
    EXPECT_EQ(g_InetRecvBytes.load(), (uint64_t)k.size);
    std::string log = Log().substr(before.size());
    EXPECT_EQ(vstest::CountLines(log, "●memaloc="), (int)k.steps.size());
    for (int step : k.steps)
      EXPECT_EQ(vstest::CountLines(log, "●memaloc=" + std::to_string(step) + " "), 1) << step;
    EXPECT_EQ(vstest::CountLines(log, "●InternetReadFile() ReadByte=" + std::to_string(k.size) +
                                          " bret=1"),
              1);
    Close_GetInetSvr_PageData(&p);
  }
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "●InternetOpen() accType=1 ProxyStr=:0 Retp=0"), 4);
  EXPECT_EQ(vstest::CountLines(log, "●HttpQueryInfo() Status_Code=200 bret=1"), 4);
  EXPECT_EQ(vstest::CountLines(log, "●HttpQueryInfo() Status_Code=200 bret=0"), 4);
}

TEST_F(InetSvr, RefusedConnectionIsRetriedWithItsWaitsOnTheLayerClock) {
  vstest::FastClock fast(100);
  int port;
  {
    HttpTestServer gone;
    port = gone.port();
  }
  struct Case {
    int count;
    int wait;
    int attempts;
    const char* last_line;
  } cases[] = {{3, 5000, 3, "残リトライ回数=0"}, {0, 5000, 1, "残リトライ回数=-1"},
               {2, -1, 2, "残リトライ回数=0"}};
  for (const auto& k : cases) {
    std::string before = Log();
    InetSvrParam p;
    InitInetSvrParam(&p);
    strcpy(p.ServerAddr, "127.0.0.1");
    p.Port = port;
    p.RetryCount = k.count;
    p.RetryWaitTime = k.wait;  // a negative wait is no wait, not 49 days
    DWORD t0 = GetTickCount();
    EXPECT_EQ(GetInetSvr_PageData_Retry(&p), 5);
    DWORD elapsed = GetTickCount() - t0;
    std::string log = Log().substr(before.size());
    EXPECT_EQ(vstest::CountLines(log, "ネット接続 障害コード=5"), k.attempts) << k.count;
    EXPECT_EQ(vstest::CountLines(log, k.last_line), 1);
    int waits = k.attempts - 1;
    EXPECT_EQ(vstest::CountLines(log, "ネット接続 リトライ前ウェイト開始"), waits);
    EXPECT_EQ(vstest::CountLines(log, "ネット接続 リトライ開始"), waits);
    if (k.wait > 0) {
      EXPECT_GE(elapsed, (DWORD)(waits * k.wait));
    } else {
      // No wait at all; a wrapped negative wait would take weeks. A layer hour (36 real
      // seconds) keeps the test steady on a loaded machine.
      EXPECT_LT(elapsed, 3600000u);
    }
  }
}

TEST_F(InetSvr, CutBodyIsAFailedExchangeAndIsRetriedWithTheSameBody) {
  vstest::FastClock fast(100);
  HttpTestServer srv;
  std::string full = Bytes(300000);
  srv.SetHandler([&](const HttpRequestRecord& r) {
    if (r.connection == 1)
      return HttpReply{.body = full.substr(0, 100000), .content_length = 300000,
                       .close_after = true};
    return HttpReply{.body = full};
  });
  InetSvrParam p;
  Target(&p, srv);
  p.RetryCount = 1;
  Post(&p, "a=1");
  EXPECT_EQ(GetInetSvr_PageData_Retry(&p), 5);
  EXPECT_EQ(p.RecvLen, 100000);  // the last attempt's bytes stay for the caller
  EXPECT_EQ(p.Status_Code, 200);
  p.RetryCount = 3;
  EXPECT_EQ(GetInetSvr_PageData_Retry(&p), 0);
  EXPECT_EQ(Body(p), full);
  auto reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, "a=1");
  EXPECT_EQ(reqs[1].body, "a=1");
  Close_GetInetSvr_PageData(&p);
}

TEST_F(InetSvr, HttpsWithTrustedAndUntrustedCertificates) {
  vstest::TestCa trusted("trusted"), other("other");
  vstest::ScopedEnv env("VS_PLAT_CA_FILE", trusted.ca_file());
  HttpTestServer good(trusted.IssueServer()), bad(other.IssueServer());
  good.SetReply({.body = "s"});
  InetSvrParam p;
  Target(&p, good);
  ASSERT_EQ(p.HttpOrHttps, 1);
  EXPECT_EQ(GetInetSvr_PageData(&p), 0);
  EXPECT_EQ(Body(p), "s");
  Close_GetInetSvr_PageData(&p);
  Target(&p, bad);
  EXPECT_EQ(GetInetSvr_PageData(&p), 5);
  EXPECT_EQ(p.RecvData, nullptr);
  EXPECT_EQ(bad.RequestCount(), 0u);
}

TEST_F(InetSvr, NamedProxyGetsCredentialsThatNeverReachTheLog) {
  g_InetLogOn = 1;
  HttpTestServer proxy;
  proxy.SetHandler([](const HttpRequestRecord& r) {
    if (!r.HasHeader("Proxy-Authorization"))
      return HttpReply{.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"x\""}}};
    return HttpReply{.body = "ok"};
  });
  InetSvrParam p;
  InitInetSvrParam(&p);
  strcpy(p.ServerAddr, "printsvc.invalid");
  strcpy(p.Param, "/Ruvix/a");
  p.ProxyMode = 1;
  strcpy(p.ProxyAddr, "127.0.0.1");
  p.ProxyPort = proxy.port();
  strcpy(p.ProxyUser, "proxyuser");
  strcpy(p.ProxyPassword, "Pr0xyPa55");
  Post(&p, "k=v");
  ASSERT_EQ(GetInetSvr_PageData(&p), 0);
  EXPECT_EQ(Body(p), "ok");
  auto reqs = proxy.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].target, "http://printsvc.invalid/Ruvix/a");
  EXPECT_EQ(reqs[1].Header("Proxy-Authorization"), "Basic cHJveHl1c2VyOlByMHh5UGE1NQ==");
  std::string log = Log();
  EXPECT_EQ(vstest::CountLines(log, "ProxyStr=127.0.0.1:" + std::to_string(proxy.port())), 1);
  EXPECT_EQ(log.find("Pr0xyPa55"), std::string::npos);
  EXPECT_EQ(log.find("cHJveHl1c2VyOlByMHh5UGE1NQ"), std::string::npos);
  Close_GetInetSvr_PageData(&p);
}

TEST_F(InetSvr, AllocPostReplacesTheBodyAndRefusesANegativeSize) {
  InetSvrParam p;
  InitInetSvrParam(&p);
  EXPECT_EQ(p.ConnectTimeOut, 60);
  EXPECT_EQ(p.RetryCount, 3);
  EXPECT_EQ(p.RetryWaitTime, 5000);
  ASSERT_EQ(GetInetSvr_PageData_AllocPost(&p, 8), 0);
  strcpy(p.PostData, "first");
  char* first = p.PostData;
  EXPECT_EQ(GetInetSvr_PageData_AllocPost(&p, -1), 1);
  EXPECT_EQ(p.PostData, first);
  ASSERT_EQ(GetInetSvr_PageData_AllocPost(&p, 4), 0);
  EXPECT_EQ(std::string(p.PostData, 4), std::string(4, '\0'));
  Close_GetInetSvr_PageData(&p);
}

namespace {

struct KilledExchange {
  int port;
  std::atomic<int> returned{0};
};

void RunExchange(void* arg) {
  auto* k = static_cast<KilledExchange*>(arg);
  InetSvrParam p;
  InitInetSvrParam(&p);
  strcpy(p.ServerAddr, "127.0.0.1");
  p.Port = k->port;
  GetInetSvr_PageData(&p);
  k->returned = 1;
  Close_GetInetSvr_PageData(&p);
}

}  // namespace

TEST_F(InetSvr, DownloadStopsWhenItsThreadIsKilledAndGivesItsBufferBack) {
  // 32 MB in pieces of 8000 bytes every 2 ms: the reply is still on its way (or stuck in a full
  // socket) whenever the killed thread lets its connection go, however slowly it unwinds.
  HttpTestServer srv;
  srv.SetReply({.body = Bytes(32 << 20), .content_length = 1LL << 32, .piece = 8000,
                .piece_delay_ms = 2});
  g_MemCountOn = 1;
  int balance = g_MemCount.load();
  static KilledExchange k;
  k.port = srv.port();
  HANDLE h = (HANDLE)_beginthread(RunExchange, 0, &k);
  // The counter moves while the body arrives.
  ASSERT_TRUE(srv.WaitFor([] { return g_InetRecvBytes.load() > 100000; }, 120000));
  ASSERT_TRUE(TerminateThread(h, 1));
  EXPECT_TRUE(srv.WaitFor([&] { return srv.AbortedReplies() == 1; }, 120000));
  EXPECT_TRUE(srv.WaitFor([&] { return g_MemCount.load() == balance; }, 120000));
  EXPECT_EQ(k.returned.load(), 0);
  g_MemCountOn = 0;
}
