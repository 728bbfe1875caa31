// A connection to the CUPS server whose every wait ends at its bound, at a kill or at a cancel,
// whichever libcups function makes it, without a thread of its own.
//
// What libcups 2.4.2 does while it waits (measured with a timeout callback set by httpSetTimeout
// to 50 ms, against a server that stalls at each step): it waits in poll() for 50 ms at a time
// and asks the callback after each wait that saw nothing, while it waits for an answer's head,
// for each piece of its body, and for room to write (it also sets SO_SNDTIMEO to the same 50 ms,
// so a send that blocks comes back to ask). A callback that says no ends that wait at once, and
// the call fails. It asks nothing while it connects (there it polls a cancel word it is given)
// nor while it makes an encrypted connection's handshake (there it retries on its own for 10 s of
// real time). So:
//   - the callback, on the calling thread, keeps the bound: the server has taken nothing and sent
//     nothing for the bound (30 s on the layer's clock). It reads the socket's queues (SIOCOUTQ,
//     SIOCINQ), and the calls here count what they move: a server that keeps taking a document's
//     data, however slowly, is waited for. It also ends the wait of a thread marked killed
//     (TerminateThread) or whose I/O was cancelled (CancelSynchronousIo): a release or a stop ends
//     a call that waits on a hung server within one check-in.
//   - one watchdog thread for the process (the sentry, started when first needed) sets the cancel
//     word of a connect over the network whose thread is killed or cancelled (a connect to a Unix
//     socket succeeds or fails at once), and cuts the socket of a handshake
//     that an encryption setting asks for (Required: an upgrade on the connection made, whose
//     socket the sentry knows) when its server is silent for the bound or its thread is stopped.
//     With Encryption Always, libcups makes the handshake on a socket of its own inside its
//     connect: there its own 10 s hold.
// libcups reconnects by itself in a few places (after an error status, or after a "Connection:
// close"): before each request the connection is made anew wherever libcups would do that, so
// every request goes out on a socket this side knows. The requests are written and their answers
// read here, not by cupsDoRequest and cupsGetPPD3: a POST whose body follows its header at once,
// an answer read whole before it is parsed, a PPD fetched with a GET on the same connection.
//
// A connection given up on (silent, killed, cancelled) is closed at once with a reset (SO_LINGER
// with a zero linger): a request that waits in the socket of a stopped server is then not carried
// out once the server runs again, over TCP as over a Unix socket. The server writes "100
// Continue" before it acts on a request, and drops the request when that write fails, as it does
// on a reset connection; a connection closed normally would take the write.
//
// A socket that was shut down makes libcups's next send fail with EPIPE, and send() raises
// SIGPIPE with it: each connection holds SIGPIPE blocked on the calling thread for its life and
// takes back one that came meanwhile.
#include "cupsconnection.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "printers.h"

namespace plat::print {

namespace {

// How long libcups waits in poll() before it asks the callback again (real time), and how often
// the sentry looks.
constexpr double kCheckInSeconds = 0.05;
constexpr auto kSentrySlice = std::chrono::milliseconds(5);
constexpr auto kSentryIdle = std::chrono::seconds(1);
constexpr size_t kWriteChunk = 16384;

// The server last reported as not answering (empty: none). A server that stays down is reported
// once, not for every printer and job; once it answers again, the next failure is reported anew.
std::mutex g_report_lock;
std::string g_reported_down;

bool ReportedDown(const std::string& server) {
  std::lock_guard<std::mutex> guard(g_report_lock);
  return g_reported_down == server;
}

void ReportReachable(const std::string& server, bool answers, const std::string& reason) {
  std::lock_guard<std::mutex> guard(g_report_lock);
  if (answers) {
    if (g_reported_down == server) g_reported_down.clear();
    return;
  }
  if (g_reported_down == server) return;
  g_reported_down = server;
  std::fprintf(stderr, "platform: CUPS server %s not answering (%s); printing fails until it does\n",
               server.c_str(), reason.c_str());
}

// Why no connection could be made to a server, as far as this side can tell (libcups keeps no
// reason). A socket path is looked at and tried: a frozen server's socket still exists.
std::string Unreachable(const std::string& host) {
  if (host.empty() || host[0] != '/') return "no connection";
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return "no socket at that path";
  if (!S_ISSOCK(st.st_mode)) return "that path is no socket";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (host.size() >= sizeof addr.sun_path) return "the socket's path is too long";
  std::memcpy(addr.sun_path, host.c_str(), host.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return "no connection";
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int error = rc == 0 ? 0 : errno;
  close(fd);
  if (error == ECONNREFUSED) return "nothing listens on the socket";
  if (error == 0 || error == EAGAIN || error == EINPROGRESS)
    return "the socket exists, but its server takes no connection";
  return std::string("the socket refuses connections: ") + std::strerror(error);
}

// Bytes in one of a socket's queues (-1: unknown).
int Queued(int fd, unsigned long which) {
  int bytes = -1;
  return fd >= 0 && ioctl(fd, which, &bytes) == 0 ? bytes : -1;
}

const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// What libcups waits on without asking its callback, watched by one thread for the process: a
// connect's cancel word, set when its thread is killed or its I/O cancelled; and, where the
// socket is known, the socket itself, shut down once the server has been silent for the bound
// (its queues unchanged) or the thread stopped. The thread starts with the first watch and ends
// after a real second without one, so that a process that stops printing keeps no thread for it
// (a child process, which has none of its parent's threads, starts its own). The object is never
// destroyed: a call made as the process exits may still need it.
class Sentry {
 public:
  struct Watch {
    const plat::SynchronousIo* io = nullptr;
    int cancel = 0;  // libcups reads it while it connects
    int fd = -1;     // a descriptor of the sentry's own for the socket, or -1
    DWORD bound_ms = 0;
    DWORD last = 0;
    int outq = -1, inq = -1;
    Connection::Cut cut = Connection::kNone;  // guarded by the sentry's lock
  };

  static Sentry& Get() {
    static Sentry* sentry = new Sentry;  // never destroyed (above)
    return *sentry;
  }

  void Add(Watch* w) {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_in_ != getpid()) {
      running_in_ = getpid();
      std::thread([this] { Run(); }).detach();
    }
    w->last = GetTickCount();
    w->outq = Queued(w->fd, SIOCOUTQ);
    w->inq = Queued(w->fd, SIOCINQ);
    watches_.push_back(w);
    wake_.notify_all();
  }
  // After this, the sentry no longer touches `w`; its cut as it stands.
  Connection::Cut Remove(Watch* w) {
    std::lock_guard<std::mutex> guard(lock_);
    watches_.erase(std::remove(watches_.begin(), watches_.end(), w), watches_.end());
    return w->cut;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      if (watches_.empty() && !wake_.wait_for(guard, kSentryIdle, [this] { return !watches_.empty(); })) {
        running_in_ = 0;
        return;
      }
      wake_.wait_for(guard, kSentrySlice);
      DWORD now = GetTickCount();
      for (Watch* w : watches_) {
        if (w->cut != Connection::kNone) continue;
        if (w->io && w->io->Ended()) {
          CutNow(w, Connection::kEnded);
          continue;
        }
        if (w->fd < 0) continue;
        int out = Queued(w->fd, SIOCOUTQ), in = Queued(w->fd, SIOCINQ);
        if (out != w->outq || in != w->inq) {
          w->outq = out;
          w->inq = in;
          w->last = now;
        }
        if (static_cast<int32_t>(now - w->last) >= static_cast<int32_t>(w->bound_ms)) CutNow(w, Connection::kSilent);
      }
    }
  }
  static void CutNow(Watch* w, Connection::Cut why) {
    w->cut = why;
    std::atomic_ref<int>(w->cancel).store(1);
    if (w->fd >= 0) shutdown(w->fd, SHUT_RDWR);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Watch*> watches_;
  pid_t running_in_ = 0;  // the process whose sentry thread runs (0: none)
};

// One watch for the span of a wait that libcups makes without asking the callback. With a
// socket, the sentry keeps a descriptor of its own for it, so that it never acts on a number that
// libcups has closed and the system has handed to someone else.
class Watched {
 public:
  Watched(const plat::SynchronousIo* io, int fd, DWORD bound_ms) {
    w_.io = io;
    w_.fd = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    w_.bound_ms = bound_ms;
    Sentry::Get().Add(&w_);
  }
  ~Watched() {
    End();
    if (w_.fd >= 0) close(w_.fd);
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;
  int* cancel() { return &w_.cancel; }
  // Ends the watch; how the sentry cut the wait, if it did.
  Connection::Cut End() {
    if (!ended_) {
      cut_ = Sentry::Get().Remove(&w_);
      ended_ = true;
    }
    return cut_;
  }

 private:
  Sentry::Watch w_;
  bool ended_ = false;
  Connection::Cut cut_ = Connection::kNone;
};

// An IPP message as the bytes that carry it.
std::string IppBytes(ipp_t* message) {
  std::string out;
  ippSetState(message, IPP_STATE_IDLE);
  auto write = [](void* dst, ipp_uchar_t* buffer, size_t bytes) -> ssize_t {
    static_cast<std::string*>(dst)->append(reinterpret_cast<const char*>(buffer), bytes);
    return static_cast<ssize_t>(bytes);
  };
  ipp_state_t state;
  while ((state = ippWriteIO(&out, write, 1, nullptr, message)) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) return {};
  return out;
}

struct Reader {
  const std::string* bytes;
  size_t at = 0;
};

Ipp IppFrom(const std::string& bytes) {
  Reader reader{&bytes};
  auto read = [](void* src, ipp_uchar_t* buffer, size_t want) -> ssize_t {
    Reader& r = *static_cast<Reader*>(src);
    size_t n = std::min(want, r.bytes->size() - r.at);
    std::memcpy(buffer, r.bytes->data() + r.at, n);
    r.at += n;
    return static_cast<ssize_t>(n);
  };
  Ipp message(ippNew());
  ipp_state_t state;
  while ((state = ippReadIO(&reader, read, 1, nullptr, message.get())) != IPP_STATE_DATA)
    if (state == IPP_STATE_ERROR) return nullptr;
  return message;
}

// What an answer in HTTP alone asks of the client, in words an administrator can act on; the
// status's own name for an answer that asks nothing.
std::string Refusal(http_t* http, http_status_t status) {
  // libcups has no names for the newer redirects.
  std::string name = httpStatus(status);
  if (status == HTTP_STATUS_TEMPORARY_REDIRECT) name = "Temporary Redirect";
  if (static_cast<int>(status) == 308) name = "Permanent Redirect";
  const std::string code = std::to_string(static_cast<int>(status)) + " " + name;
  const std::string user = cupsUser();
  // A redirect of any kind (301, 302, 303, 307, 308); 304 answers a conditional request alone.
  int number = static_cast<int>(status);
  if (number >= 300 && number < 400 && number != 304) {
    const char* location = httpGetField(http, HTTP_FIELD_LOCATION);
    if (!location || !*location)
      return "the server sends its clients to another address, which it does not name (" + code + ")";
    return "the server sends its clients to " + std::string(location) + " (" + code +
           "); name that server in CUPS_SERVER or in client.conf's ServerName";
  }
  switch (status) {
    case HTTP_STATUS_UNAUTHORIZED:
      return "the server asks who prints (" + code + ") and takes none of the credentials this process has; "
             "let user " + user + " print on it without a password";
    case HTTP_STATUS_FORBIDDEN:
      return "the server does not let user " + user + " do this (" + code + "); allow the user in its "
             "policy for the queue";
    case HTTP_STATUS_UPGRADE_REQUIRED:
      return "the server takes only encrypted connections (" + code + "); set Encryption Required for this "
             "client (CUPS_ENCRYPTION=Required, or Encryption Required in client.conf)";
    case HTTP_STATUS_EXPECTATION_FAILED:
      return "the server, or a proxy before it, refuses requests that wait for its go-ahead (" + code +
             "); let it take \"Expect: 100-continue\", or name the CUPS server itself";
    default:
      return httpStatus(status);
  }
}

}  // namespace

bool Failed(ipp_t* answer) { return !answer || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE; }

std::string Said(ipp_t* answer) {
  if (!answer) return {};
  ipp_attribute_t* attr = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
  const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return text && *text ? text : ippErrorString(ippGetStatusCode(answer));
}

std::string CurrentServer() {
  // libcups keeps the server and the encryption it first read for each thread: forget them, so
  // that CUPS_SERVER and CUPS_ENCRYPTION are read afresh for every call.
  cupsSetServer(nullptr);
  cupsSetEncryption(static_cast<http_encryption_t>(-1));
  std::string host = cupsServer();
  return !host.empty() && host[0] == '/' ? host : host + ":" + std::to_string(ippPort());
}

// SIGPIPE held blocked on the calling thread; one raised meanwhile is taken back, unless one was
// pending already.
class Connection::QuietPipe {
 public:
  QuietPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    had_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~QuietPipe() {
    if (!had_) {
      timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool had_ = false;
};

Connection::Connection(DWORD connect_ms, DWORD answer_ms, bool report, const plat::SynchronousIo* io)
    : quiet_(std::make_unique<QuietPipe>()), report_(report), answer_ms_(answer_ms), io_(io) {
  server_ = CurrentServer();
  host_ = cupsServer();
  port_ = ippPort();
  // Nobody is there to type a password; a local server takes this process's credentials.
  cupsSetPasswordCB2(NoPassword, nullptr);
  bool down = report_ && ReportedDown(server_);
  connect_ms_ = down ? kProbeMs : connect_ms;
  if (!Open()) return;
  reached_ = true;
  if (down) {
    if (!Answers(kProbeMs)) {
      http_.reset();
      return;
    }
    ReportReachable(server_, true, "");
  }
}

Connection::~Connection() {
  Abandon();
  http_.reset();
  if (!report_ || excused_) return;
  if (cut_ == kEnded) {
    SetPrintError("the wait for CUPS server " + server_ + " was cancelled");
    return;
  }
  if (!tls_failure_.empty()) {
    SetPrintError("CUPS server " + server_ + ": no encrypted connection could be made (" + tls_failure_ +
                  "); check the server's certificate and this client's Encryption setting");
    return;
  }
  if (cut_ == kNone && reached_ && !lost_) {
    ReportReachable(server_, true, "");
    return;
  }
  std::string reason = cut_ == kSilent ? "no answer within " + std::to_string(bound_ms_ / 1000) + " s"
                       : reached_      ? "it dropped the connection"
                                       : Unreachable(host_);
  ReportReachable(server_, false, reason);
  SetPrintError("CUPS server " + server_ + " not answering (" + reason + ")");
}

Connection::operator bool() const { return http_ && cut_ == kNone; }

DWORD Connection::silent_ms() const { return GetTickCount() - last_; }

bool Connection::Open() {
  if (cut()) return false;
  bound_ms_ = answer_ms_;
  last_ = GetTickCount();
  http_encryption_t wanted = cupsEncryption();
  // With Always, libcups makes the handshake within its connect; with Required, it is asked for
  // below, on the socket made here.
  http_.reset(httpConnect2(host_.c_str(), port_, nullptr, AF_UNSPEC,
                           wanted == HTTP_ENCRYPTION_ALWAYS ? wanted : HTTP_ENCRYPTION_IF_REQUESTED, 1, 0, nullptr));
  if (!http_) return false;
  httpSetTimeout(http_.get(), kCheckInSeconds, &Connection::KeepWaiting, this);
  // A connect to a Unix socket succeeds or fails at once; only one over the network waits.
  bool connected;
  const int connect_ms = static_cast<int>(plat::RealMs(connect_ms_));
  if (!host_.empty() && host_[0] == '/') {
    connected = httpReconnect2(http_.get(), connect_ms, nullptr) == 0;
  } else {
    Watched watch(io_, -1, 0);
    connected = httpReconnect2(http_.get(), connect_ms, watch.cancel()) == 0;
    if (watch.End() == kEnded) cut_ = kEnded;
  }
  // libcups gives no reason; a socket it connected and then closed failed its handshake.
  if (connected && wanted == HTTP_ENCRYPTION_REQUIRED) {
    Watched watch(io_, httpGetFd(http_.get()), answer_ms_);
    connected = httpEncryption(http_.get(), HTTP_ENCRYPTION_REQUIRED) == 0;
    Cut sentry = watch.End();
    if (sentry != kNone) cut_ = sentry;
    if (!connected && cut_ == kNone) tls_failure_ = cupsLastErrorString();
  } else if (!connected && wanted == HTTP_ENCRYPTION_ALWAYS && cut_ == kNone &&
             cupsLastError() == IPP_STATUS_ERROR_CUPS_PKI) {
    tls_failure_ = cupsLastErrorString();
  }
  if (!connected || cut()) {
    Abandon();
    http_.reset();
    return false;
  }
  Watch(httpGetFd(http_.get()));
  return true;
}

// The connection fit for a new request, its fields cleared, the server's bound running. A new
// connection where libcups would reconnect by itself at the request, so that every socket is one
// this side knows before the request goes out.
http_t* Connection::Begin(DWORD bound_ms) {
  if (!http_ || cut()) return nullptr;
  http_t* http = http_.get();
  const char* connection = httpGetField(http, HTTP_FIELD_CONNECTION);
  http_status_t status = httpGetStatus(http);
  bool fit = httpGetFd(http) >= 0 && httpGetState(http) == HTTP_STATE_WAITING && status != HTTP_STATUS_ERROR &&
             status < HTTP_STATUS_BAD_REQUEST && !(connection && strcasecmp(connection, "close") == 0);
  if (!fit) {
    http_.reset();
    connect_ms_ = kConnectMs;
    if (!Open()) {
      lost_ = true;
      said_ = "no new connection could be made";
      return nullptr;
    }
    http = http_.get();
  }
  bound_ms_ = bound_ms ? bound_ms : answer_ms_;
  last_ = GetTickCount();
  httpClearFields(http);
  if (!auth_.empty()) httpSetField(http, HTTP_FIELD_AUTHORIZATION, auth_.c_str());
  return http;
}

Ipp Connection::Request(ipp_t* request, const std::string& resource, const void* data, size_t size) {
  Ipp owned(request);
  sent_whole_ = false;
  lost_ = false;
  heard_ = false;
  said_.clear();
  std::string head = IppBytes(request);
  if (head.empty()) {
    said_ = "the request could not be encoded";
    return nullptr;
  }
  Ipp answer;
  for (int attempt = 0; attempt < 2; ++attempt) {
    http_t* http = Begin();
    if (!http) break;
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, head.size() + size);
    httpSetExpect(http, HTTP_STATUS_CONTINUE);  // see the top of the file
    bool sent = httpPost(http, resource.c_str()) == 0 && Write(head.data(), head.size()) &&
                (size == 0 || Write(data, size));
    sent_whole_ = sent;
    // A server may answer before it has read a request whole (one too large for it).
    http_status_t status = Head();
    if (status == HTTP_STATUS_UNAUTHORIZED && attempt == 0 && Authenticate("POST", resource)) continue;
    if (status != HTTP_STATUS_OK) {
      Refused(status);
      break;
    }
    std::string body;
    if (!Body(&body)) {
      lost_ = true;
      said_ = "the answer broke off";
      break;
    }
    answer = IppFrom(body);
    if (!answer) said_ = "the server's answer is not IPP";
    break;
  }
  Abandon();
  return answer;
}

http_status_t Connection::Get(const std::string& resource, std::string* out, DWORD bound_ms) {
  lost_ = false;
  said_.clear();
  http_status_t result = HTTP_STATUS_ERROR;
  for (int attempt = 0; attempt < 2; ++attempt) {
    http_t* http = Begin(bound_ms);
    if (!http || httpGet(http, resource.c_str()) != 0) break;
    http_status_t status = Head();
    if (status == HTTP_STATUS_UNAUTHORIZED && attempt == 0 && Authenticate("GET", resource)) continue;
    if (status != HTTP_STATUS_OK) {
      Refused(status);
      result = status;
      break;
    }
    if (Body(out)) {
      result = HTTP_STATUS_OK;
    } else {
      lost_ = true;
      said_ = "the answer broke off";
    }
    break;
  }
  Abandon();
  return result;
}

bool Connection::Answers(DWORD bound_ms) {
  http_t* http = Begin(bound_ms);
  bool answers = false;
  if (http && httpOptions(http, "*") == 0 && Head() != HTTP_STATUS_ERROR) {
    if (!cut()) httpFlush(http);
    answers = !cut();
  }
  if (!answers) lost_ = true;
  Abandon();
  return answers;
}

bool Connection::Write(const void* data, size_t size) {
  // A stop is looked at only while bytes remain: once the last ones went, the request is the
  // server's, and the caller must treat it as sent whole (a kill just then may find a job made).
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (Stopped()) return false;
    size_t n = std::min(size, kWriteChunk);
    if (httpWrite2(http_.get(), p, n) < 0) return false;
    Progress();
    p += n;
    size -= n;
  }
  return true;
}

// The status line and fields of the answer.
http_status_t Connection::Head() {
  http_t* http = http_.get();
  http_status_t status;
  do {
    status = httpUpdate(http);
    if (status != HTTP_STATUS_ERROR) {
      heard_ = true;
      Progress();
    }
  } while (status == HTTP_STATUS_CONTINUE && !Stopped());
  if (cut()) return HTTP_STATUS_ERROR;
  return status;
}

// The answer's body, read whole.
bool Connection::Body(std::string* out) {
  http_t* http = http_.get();
  char buffer[32768];
  ssize_t n;
  while ((n = httpRead2(http, buffer, sizeof buffer)) > 0 && !Stopped()) {
    out->append(buffer, static_cast<size_t>(n));
    Progress();
  }
  return n == 0 && !cut() && httpGetState(http) == HTTP_STATE_WAITING;
}

// An answer in HTTP alone: what it says, and the rest of it read so that the connection can be
// used again.
Ipp Connection::Refused(http_status_t status) {
  if (status == HTTP_STATUS_ERROR) {
    lost_ = true;
    said_ = cut() ? "no answer" : "the connection was lost";
    return nullptr;
  }
  said_ = Refusal(http_.get(), status);
  if (!cut()) httpFlush(http_.get());
  return nullptr;
}

// A server that wants to know who asks: this process's credentials where libcups finds some (a
// local server's peer credentials or certificate). True when there is something to send.
bool Connection::Authenticate(const char* method, const std::string& resource) {
  http_t* http = http_.get();
  httpFlush(http);
  if (cut() || cupsDoAuthentication(http, method, resource.c_str()) != 0) return false;
  const char* auth = httpGetAuthString(http);
  if (!auth || !*auth) return false;
  auth_ = auth;
  return true;
}

// The calling thread's call moved bytes to or from the server.
void Connection::Progress() { last_ = GetTickCount(); }

// A kill or a cancel, looked at between the pieces that a call moves: a link that keeps moving
// data never makes libcups wait long enough to ask the callback.
bool Connection::Stopped() {
  if (cut_ == kNone && io_ && io_->Ended()) cut_ = kEnded;
  return cut();
}

// The socket libcups uses now; a new one (libcups may reconnect inside a call) starts its queues
// afresh.
void Connection::Watch(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_ino == ino_) return;
  ino_ = st.st_ino;
  outq_ = Queued(fd, SIOCOUTQ);
  inq_ = Queued(fd, SIOCINQ);
}

// A connection given up on is reset, not closed (see the top of the file). Its socket is shut for
// reading first, so that an encrypted connection's goodbye does not wait for the server's.
void Connection::Abandon() {
  if (!http_ || !cut()) return;
  int fd = httpGetFd(http_.get());
  if (fd >= 0) {
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    shutdown(fd, SHUT_RD);
  }
  http_.reset();
}

// libcups asks, each time a wait of kCheckInSeconds saw nothing, whether to wait on.
int Connection::KeepWaiting(http_t* http, void* self) {
  Connection& c = *static_cast<Connection*>(self);
  if (c.Stopped()) return 0;
  int fd = httpGetFd(http);
  c.Watch(fd);
  DWORD now = GetTickCount();
  int out = Queued(fd, SIOCOUTQ), in = Queued(fd, SIOCINQ);
  if (out != c.outq_ || in != c.inq_) {
    c.outq_ = out;
    c.inq_ = in;
    c.last_ = now;
  }
  if (static_cast<int32_t>(now - c.last_) >= static_cast<int32_t>(c.bound_ms_)) {
    c.cut_ = kSilent;
    return 0;
  }
  return 1;
}

}  // namespace plat::print
