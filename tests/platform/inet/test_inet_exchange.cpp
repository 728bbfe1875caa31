// The WinInet subset against the loopback server: what goes on the wire, what comes back,
// certificates, redirects, proxies, broken replies, time-outs and killed threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "httpserver.h"
#include "platform.h"
#include "testca.h"
#include "testsupport.h"
#include "wininet.h"

using vstest::HttpReply;
using vstest::HttpRequestRecord;
using vstest::HttpTestServer;

namespace {

// Records how far one exchange got and what it saw at each stage, so a test can tell a send
// failure apart from a read failure.
struct Outcome {
  BOOL opened = FALSE;  // session, connection and request made
  BOOL sent = FALSE;
  // The GetLastError value taken right after HttpSendRequestA fails; it stays 0 when the send
  // succeeds.
  DWORD send_error = 0;
  int status = 0;
  std::string body;
  // TRUE until a read fails, so an exchange that never reads anything also reports TRUE.
  BOOL read_ok = TRUE;  // the read loop ended with a 0-byte read, not a failure
  DWORD read_error = 0;
};

struct Call {
  std::string verb = "GET";
  std::string object = "/";
  bool secure = false;
  DWORD access = INTERNET_OPEN_TYPE_DIRECT;
  // When empty, InternetOpenA gets nullptr as its proxy name.
  std::string proxy;
  std::string proxy_user, proxy_password;
  std::string headers;
  const char* body = nullptr;
  DWORD connect_ms = 0;  // 0: timeout_ms
  DWORD timeout_ms = 60000;
};

// Closes the handles on every way out, a killed thread's unwinding included.
struct Handles {
  HINTERNET s = nullptr, cn = nullptr, r = nullptr;
  // Closes the request, then the connection, then the session: the reverse of the order they were
  // opened. Handles that were never made are skipped.
  ~Handles() {
    if (r) InternetCloseHandle(r);
    if (cn) InternetCloseHandle(cn);
    if (s) InternetCloseHandle(s);
  }
};

// Runs one full request: session, options, connection, request, optional proxy credentials, send,
// status query and a read loop until the end of the body. Each stage that fails leaves the later
// Outcome fields at their defaults.
Outcome Exchange(int port, const Call& c) {
  Outcome o;
  Handles hs;
  HINTERNET& s = hs.s;
  HINTERNET& cn = hs.cn;
  HINTERNET& r = hs.r;
  s = InternetOpenA("vstest-agent", c.access, c.proxy.empty() ? nullptr : c.proxy.c_str(),
                              "", 0);
  // Without a session, every field of the outcome keeps its default.
  if (!s) return o;
  DWORD t = c.timeout_ms;
  DWORD connect = c.connect_ms ? c.connect_ms : c.timeout_ms;
  // The connect time-out is set on its own, so a test can bound the connection phase apart from
  // sending and receiving.
  InternetSetOptionA(s, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
  for (DWORD opt : {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT})
    InternetSetOptionA(s, opt, &t, sizeof t);
  cn = InternetConnectA(s, "127.0.0.1", (INTERNET_PORT)port, nullptr, nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 0);
  // RELOAD and NO_CACHE_WRITE keep every exchange on the wire; the secure flag alone turns on TLS.
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                (c.secure ? INTERNET_FLAG_SECURE : 0u);
  r = cn ? HttpOpenRequestA(cn, c.verb.c_str(), c.object.c_str(), nullptr, nullptr,
                                      nullptr, flags, 0)
                   : nullptr;
  if (r) {
    o.opened = TRUE;
    // The credentials are set on the request handle. Each length counts the terminating NUL, for
    // example 3 for "pu".
    if (!c.proxy_user.empty()) {
      InternetSetOptionA(r, INTERNET_OPTION_PROXY_USERNAME, (void*)c.proxy_user.c_str(),
                         (DWORD)c.proxy_user.size() + 1);
      InternetSetOptionA(r, INTERNET_OPTION_PROXY_PASSWORD, (void*)c.proxy_password.c_str(),
                         (DWORD)c.proxy_password.size() + 1);
    }
    // The header length is passed even when it is 0, together with nullptr.
    o.sent = HttpSendRequestA(r, c.headers.empty() ? nullptr : c.headers.c_str(),
                              (DWORD)c.headers.size(), (void*)c.body,
                              c.body ? (DWORD)strlen(c.body) : 0);
    if (!o.sent) o.send_error = GetLastError();
    if (o.sent) {
      char buf[32] = {};
      // One byte is held back so the status text always stays NUL-terminated for atoi.
      DWORD len = sizeof buf - 1, index = 0;
      // When the query fails, status stays 0.
      if (HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, buf, &len, &index)) o.status = atoi(buf);
      char piece[8191];
      DWORD got = 0;
      // Reads in pieces of up to 8191 bytes and stops either at a zero-byte read (the end of the
      // body) or at a failed read.
      while ((o.read_ok = InternetReadFile(r, piece, sizeof piece, &got)) && got > 0)
        o.body.append(piece, got);
      if (!o.read_ok) {
        o.read_error = GetLastError();
        // Whatever the failing call reported is appended as well, so body holds every byte that
        // was handed out before the failure.
        o.body.append(piece, got);
      }
    }
  }
  return o;
}

// Produces n bytes of lowercase letters in a fixed pattern; the i / 251 term shifts the cycle
// every 251 bytes. For example i = 251 gives (1757 + 1) % 26 = 16, 'q', where the plain cycle
// would give 'p'.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
  return s;
}

}  // namespace

TEST(InetExchange, PostSendsExactlyTheRequestLineHeadersAndBody) {
  HttpTestServer srv;
  srv.SetReply({.status = 200, .body = "ok"});
  // Big enough that a client that likes "Expect: 100-continue" would use it.
  std::string body = "a=1&b=%26&" + Bytes(2 << 20);
  Call c{.verb = "POST", .object = "/Ruvix/print/List.action?x=1",
         .headers = "Content-Type: application/x-www-form-urlencoded\r\n", .body = body.c_str()};
  Outcome o = Exchange(srv.port(), c);
  ASSERT_TRUE(o.sent) << o.send_error;
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.body, "ok");
  ASSERT_EQ(srv.RequestCount(), 1u);
  HttpRequestRecord r = srv.Requests()[0];
  std::string host = "127.0.0.1:" + std::to_string(srv.port());
  std::string expected_head = "POST /Ruvix/print/List.action?x=1 HTTP/1.1\r\n"
                              "Host: " + host + "\r\n"
                              "User-Agent: vstest-agent\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // The expected text ends with the blank line, so this prefix check allows no headers other than
  // those listed, in exactly this order.
  EXPECT_EQ(r.raw.substr(0, expected_head.size()), expected_head);
  EXPECT_EQ(r.body, body);
  EXPECT_FALSE(r.HasHeader("Expect"));
  EXPECT_FALSE(r.HasHeader("Accept"));
}

TEST(InetExchange, PostWithoutBodySendsAnEmptyOne) {
  HttpTestServer srv;
  // A POST with a null body is still sent with Content-Length 0.
  Outcome o = Exchange(srv.port(), {.verb = "POST", .object = "/p"});
  ASSERT_TRUE(o.sent);
  HttpRequestRecord r = srv.Requests().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.Header("Content-Length"), "0");
  EXPECT_FALSE(r.HasHeader("Content-Type"));
  EXPECT_EQ(r.body, "");
}

TEST(InetExchange, StatusAndBodyComeBackAsTheServerSentThem) {
  struct Case {
    int status;
    std::string body;
  } cases[] = {{200, "hello"}, {404, "missing"}, {500, ""}, {204, ""}, {200, Bytes(3 << 20)}};
  HttpTestServer srv;
  for (const auto& k : cases) {
    srv.SetReply({.status = k.status, .body = k.body});
    Outcome o = Exchange(srv.port(), {.object = "/get"});
    ASSERT_TRUE(o.sent) << k.status;
    EXPECT_EQ(o.status, k.status);
    EXPECT_TRUE(o.read_ok);
    EXPECT_EQ(o.body, k.body) << k.status;
  }
  HttpRequestRecord r = srv.Requests().at(0);
  // Checks the whole of the first request: a GET carries only Host and User-Agent.
  EXPECT_EQ(r.raw, "GET /get HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(srv.port()) +
                       "\r\nUser-Agent: vstest-agent\r\n\r\n");
}

TEST(InetExchange, StatusQueryAnswersOnceAndChecksItsBuffer) {
  HttpTestServer srv;
  srv.SetReply({.status = 302, .body = "x"});  // no Location: nothing to follow
  HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET c = InternetConnectA(s, "127.0.0.1", srv.port(), nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r = HttpOpenRequestA(c, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
  char buf[8] = {};
  DWORD len = sizeof buf, index = 0;
  // Before the send there is no status to report.
  EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, buf, &len, &index));  // not sent yet
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  // Too small for "302" and its NUL: the call fails and writes back the size it needs, 4.
  len = 2;
  EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, buf, &len, &index));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(len, 4u);
  len = sizeof buf;
  ASSERT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, buf, &len, &index));
  EXPECT_STREQ(buf, "302");
  // On success the length leaves out the NUL, and index moves on to 1.
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(index, 1u);
  // With index at 1 there is no further status line, so the query reports the header as not found.
  EXPECT_FALSE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE, buf, &len, &index));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HTTP_HEADER_NOT_FOUND);
  DWORD number = 0;
  len = sizeof number;
  // The number flag returns the status as a DWORD and accepts a null index.
  EXPECT_TRUE(HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &len,
                             nullptr));
  EXPECT_EQ(number, 302u);
  EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));  // one exchange per request
  InternetCloseHandle(r);
  InternetCloseHandle(c);
  InternetCloseHandle(s);
  // A handle that has already been closed is refused.
  EXPECT_FALSE(InternetCloseHandle(s));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(InetExchange, ServerNamesAndObjectsThatWouldRewriteTheRequestAreRefused) {
  HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  // Each of these names is refused: empty, with user info, with a path, with a space, or with
  // CRLF.
  for (const char* bad : {"", "evil.example@127.0.0.1", "127.0.0.1/x", "a b", "h\r\nX: 1"}) {
    EXPECT_EQ(InternetConnectA(s, bad, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr)
        << bad;
  }
  HINTERNET c = InternetConnectA(s, "localhost", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(HttpOpenRequestA(c, "GET", "/a\r\nX-Injected: 1", nullptr, nullptr, nullptr, 0, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INVALID_URL);
  // A session handle where a connection handle is expected is refused with a handle-type error.
  EXPECT_EQ(HttpOpenRequestA(s, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  InternetCloseHandle(c);
  InternetCloseHandle(s);
}

TEST(InetExchange, RefusedConnectionFailsTheSend) {
  int port;
  {
    // The server is destroyed at the end of this block, so nothing listens on the port any more.
    HttpTestServer gone;
    port = gone.port();
  }
  Outcome o = Exchange(port, {});
  // Opening the request still succeeds; the failure to connect only shows at the send.
  EXPECT_TRUE(o.opened);
  EXPECT_FALSE(o.sent);
  EXPECT_EQ(o.send_error, (DWORD)ERROR_INTERNET_CANNOT_CONNECT);
}

TEST(InetExchange, CutBodyFailsTheReadAfterHandingOutWhatCame) {
  HttpTestServer srv;
  std::string part = Bytes(100000);
  // 200000 bytes are announced but only 100000 are sent before the connection closes.
  srv.SetReply({.body = part, .content_length = 200000, .close_after = true});
  Outcome o = Exchange(srv.port(), {});
  ASSERT_TRUE(o.sent);
  EXPECT_FALSE(o.read_ok);
  EXPECT_EQ(o.read_error, (DWORD)ERROR_INTERNET_CONNECTION_RESET);
  EXPECT_EQ(o.body, part);
}

TEST(InetExchange, ConnectionClosedBeforeAnyReplyFailsTheSend) {
  HttpTestServer srv;
  srv.SetReply({.close_without_reply = true});
  Outcome o = Exchange(srv.port(), {});
  EXPECT_FALSE(o.sent);
  EXPECT_EQ(o.send_error, (DWORD)ERROR_HTTP_INVALID_SERVER_RESPONSE);
}

TEST(InetExchange, SilentServerTimesOutOnTheLayerClock) {
  vstest::FastClock fast(200);
  HttpTestServer srv;
  // 60 s of silence on the layer's clock is 0.3 s of real time here; the body follows only a
  // real minute later (or when the server stops), so a slow client still meets the silence.
  srv.SetReply({.body = "late", .piece = 4, .piece_delay_ms = 60000});
  Outcome o = Exchange(srv.port(), {.timeout_ms = 60000});
  ASSERT_TRUE(o.sent);  // the headers come at once
  EXPECT_FALSE(o.read_ok);
  EXPECT_EQ(o.read_error, (DWORD)ERROR_INTERNET_TIMEOUT);
}

TEST(InetExchange, HandshakeWithAPeerThatNeverSpeaksTlsEndsAtTheConnectTimeOut) {
  vstest::FastClock fast(200);
  // A plain HTTP server takes the connection and waits for a request line that the client's
  // TLS greeting never completes: nothing ever comes back.
  HttpTestServer plain;
  // A connect time-out of 60000 layer ms is 300 ms of real time at factor 200. The TLS handshake
  // is bounded by this connect time-out, while timeout_ms is 0.
  Outcome o = Exchange(plain.port(), {.secure = true, .connect_ms = 60000, .timeout_ms = 0});
  EXPECT_TRUE(o.opened);
  EXPECT_FALSE(o.sent);
  EXPECT_EQ(o.send_error, (DWORD)ERROR_INTERNET_TIMEOUT);
  // No request line ever arrives, so the server records no request.
  EXPECT_EQ(plain.RequestCount(), 0u);
}

TEST(InetExchange, RedirectsAreFollowedButNeverFromHttpsToHttp) {
  HttpTestServer plain;
  plain.SetHandler([](const HttpRequestRecord& r) {
    if (r.target == "/old")
      return HttpReply{.status = 302, .headers = {{"Location", "/new"}}};
    return HttpReply{.body = "new:" + r.method};
  });
  Outcome o = Exchange(plain.port(), {.verb = "POST", .object = "/old", .body = "x=1"});
  ASSERT_TRUE(o.sent);
  EXPECT_EQ(o.status, 200);
  EXPECT_EQ(o.body, "new:GET");  // a POST answered with 302 continues as GET, as WinInet does

  vstest::TestCa ca;
  // Points the layer at the test authority's certificate file for the rest of this test.
  vstest::ScopedEnv trust("VS_PLAT_CA_FILE", ca.ca_file());
  HttpTestServer secure(ca.IssueServer());
  std::string to_plain = "http://127.0.0.1:" + std::to_string(plain.port()) + "/new";
  secure.SetReply({.status = 302, .headers = {{"Location", to_plain}}});
  // Taken before the secure exchange, so the final check shows that the redirect to plain HTTP was
  // never followed.
  size_t before = plain.RequestCount();
  Outcome s = Exchange(secure.port(), {.secure = true});
  EXPECT_FALSE(s.sent);
  EXPECT_EQ(s.send_error, (DWORD)ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
  EXPECT_EQ(plain.RequestCount(), before);
}

TEST(InetExchange, HttpsTrustsOnlyTheConfiguredAuthority) {
  vstest::TestCa trusted("trusted CA"), stranger("stranger CA");
  vstest::ScopedEnv trust("VS_PLAT_CA_FILE", trusted.ca_file());
  HttpTestServer good(trusted.IssueServer()), bad(stranger.IssueServer());
  good.SetReply({.body = "secret"});
  bad.SetReply({.body = "secret"});
  Outcome g = Exchange(good.port(), {.secure = true});
  ASSERT_TRUE(g.sent) << g.send_error;
  EXPECT_EQ(g.body, "secret");
  Outcome b = Exchange(bad.port(), {.secure = true});
  EXPECT_FALSE(b.sent);
  EXPECT_EQ(b.send_error, (DWORD)ERROR_INTERNET_INVALID_CA);
  // The handshake fails before any request is sent to the untrusted server.
  EXPECT_EQ(bad.RequestCount(), 0u);
}

TEST(InetExchange, NamedProxyGetsTheRequestAndTheCredentialsWhenItAsks) {
  HttpTestServer proxy;
  proxy.SetHandler([](const HttpRequestRecord& r) {
    if (!r.HasHeader("Proxy-Authorization"))
      return HttpReply{.status = 407, .headers = {{"Proxy-Authenticate", "Basic realm=\"p\""}}};
    return HttpReply{.body = "via proxy"};
  });
  Call c{.object = "/x?y=1", .access = INTERNET_OPEN_TYPE_PROXY,
         .proxy = "127.0.0.1:" + std::to_string(proxy.port()), .proxy_user = "pu",
         .proxy_password = "pw:secret"};
  HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, c.proxy.c_str(), "", 0);
  // The target is a name only the proxy resolves.
  HINTERNET cn = InternetConnectA(s, "service.invalid", 8080, nullptr, nullptr,
                                  INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r = HttpOpenRequestA(cn, "GET", "/x?y=1", nullptr, nullptr, nullptr, 0, 0);
  // The lengths 3 and 10 each count the terminating NUL.
  InternetSetOptionA(r, INTERNET_OPTION_PROXY_USERNAME, (void*)"pu", 3);
  InternetSetOptionA(r, INTERNET_OPTION_PROXY_PASSWORD, (void*)"pw:secret", 10);
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0)) << GetLastError();
  char buf[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(InternetReadFile(r, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "via proxy");
  InternetCloseHandle(r);
  InternetCloseHandle(cn);
  InternetCloseHandle(s);

  auto reqs = proxy.Requests();
  // Two requests: the first, sent without credentials, is answered with 407, and the second
  // carries them.
  ASSERT_EQ(reqs.size(), 2u);
  // Through a proxy the request target is the full URL, including the port.
  EXPECT_EQ(reqs[0].target, "http://service.invalid:8080/x?y=1");
  EXPECT_FALSE(reqs[0].HasHeader("Proxy-Authorization"));
  EXPECT_EQ(reqs[1].Header("Proxy-Authorization"), "Basic cHU6cHc6c2VjcmV0");  // pu:pw:secret
}

TEST(InetExchange, DirectModeIgnoresTheEnvironmentsProxyAndPreconfigUsesIt) {
  HttpTestServer proxy, origin;
  proxy.SetReply({.body = "proxy"});
  origin.SetReply({.body = "origin"});
  vstest::ScopedEnv env("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  // An empty no_proxy leaves the loopback origin to go through the proxy in preconfigured mode.
  vstest::ScopedEnv no("no_proxy", "");
  EXPECT_EQ(Exchange(origin.port(), {.access = INTERNET_OPEN_TYPE_DIRECT}).body, "origin");
  EXPECT_EQ(Exchange(origin.port(), {.access = INTERNET_OPEN_TYPE_PRECONFIG}).body, "proxy");
}

namespace {

struct KilledDownload {
  int port;
  // Written from the download thread and read by the test thread after the kill, hence atomic.
  std::atomic<int> stage{0};  // 1 sending, 2 returned from the read loop (must never happen)
};

void DownloadForever(void* p) {
  auto* k = static_cast<KilledDownload*>(p);
  k->stage = 1;
  // timeout_ms 0 also becomes the connect time-out, because connect_ms is 0.
  Exchange(k->port, {.timeout_ms = 0});
  // Reached only if the exchange returns, which the kill is meant to prevent.
  k->stage = 2;
}

}  // namespace

TEST(InetExchange, KilledThreadAbortsItsDownloadAndUnwinds) {
  HttpTestServer srv;
  // 100 MB announced, 1000 bytes every 5 ms: a download that would take minutes, and 16 MB of
  // it really sent, so the reply is still on its way when the killed thread lets it go.
  srv.SetReply({.body = Bytes(16 * 1000 * 1000), .content_length = 100000000, .piece = 1000,
                .piece_delay_ms = 5});
  // Static, so the thread still has valid memory to write to after the test's stack frame has
  // gone.
  static KilledDownload download;  // outlives the thread whatever happens
  KilledDownload* k = &download;
  k->port = srv.port();
  // _beginthread reports failure as -1, hence the check below.
  HANDLE h = (HANDLE)_beginthread(DownloadForever, 0, k);
  ASSERT_NE(h, (HANDLE)(uintptr_t)-1);
  // Kills the thread only once the request has reached the server and the download is under way.
  ASSERT_TRUE(srv.WaitFor([&] { return srv.RequestCount() == 1; }, 120000));
  ASSERT_TRUE(TerminateThread(h, 7));
  // The transfer stops: the server finds its reader gone.
  EXPECT_TRUE(srv.WaitFor([&] { return srv.AbortedReplies() == 1; }, 120000));
  srv.Stop();
  // The thread stopped inside the exchange and never got past it.
  EXPECT_EQ(k->stage.load(), 1);
}
