// The CUPS back end: queues, trays and jobs through libcups, on connections of our own to the
// server that CUPS_SERVER (or the client's own setting) names.
//
// Printers are listed with CUPS-Get-Printers rather than cupsGetDests2: the latter also
// browses the network for printers, which takes time and reaches beyond this machine.
// Trays: a queue with a PPD lists its InputSlot choices and is sent InputSlot=<choice>; a
// driverless queue lists its IPP media-source values and is sent media-source=<value>. The
// k-th tray of a queue is bin DMBIN_USER + k.
//
// Every wait on a server ends at the bound, whichever libcups function makes it. libcups waits
// in poll() on its own clock, and some of its waits never ask the timeout callback it offers
// (the second it gives a server to say "100 Continue", the wait for each piece of an answer's
// body, every wait on the connection cupsGetPPD3 opens for itself). So the bound is not left to
// libcups. Each connection has a watchdog thread that owns it: the watchdog shuts the socket down
// (shutdown(SHUT_RDWR)), and every poll libcups makes on it returns at once, when
//   - the server has taken nothing and sent nothing for the bound (30 s on the layer's clock).
//     It reads the socket's queues (SIOCOUTQ, SIOCINQ) every few real milliseconds, and the
//     calling thread counts what its own calls move: a server that keeps taking a document's
//     data, however slowly, is waited for;
//   - the calling thread has been marked killed (TerminateThread) or its I/O cancelled
//     (CancelSynchronousIo): a release or a stop ends a call that waits on a hung server at once.
// The watchdog keeps a descriptor of its own of the socket, so it never acts on a descriptor
// number that libcups has closed and the system has handed to someone else. libcups reconnects
// by itself in a few places (after an error status, or after a "Connection: close"): before each
// request the connection is made anew wherever libcups would do that, and the timeout callback,
// which libcups calls every 50 ms of a wait, hands the watchdog any socket libcups opened itself
// and gives up once the watchdog has cut the call. The requests are written and their answers
// read here, not by cupsDoRequest and cupsGetPPD3: a POST whose body follows its header at once,
// an answer read whole before it is parsed, a PPD fetched with a GET on the same connection.
//
// A socket that was shut down makes libcups's next send fail with EPIPE, and send() raises
// SIGPIPE with it: each connection holds SIGPIPE blocked on the calling thread for its life and
// takes back one that came meanwhile.
//
// A document goes out held (job-hold-until "indefinite"), as one Print-Job request carrying it,
// and is released (Release-Job) once the server has answered that it took it whole: nothing
// prints before the caller can be told. Every request asks for "100 Continue" (its body follows
// at once all the same): the server writes that once it has read a request and before it acts on
// it, and drops the request when the write finds the client gone, so a request that waited in the
// socket of a stopped server is not carried out for a caller who gave up. When an answer does not
// come, the facility asks the server what became of the job on a fresh connection, on a short
// bound (a server that went silent costs its bound once), and reports what the server says;
// without its word, a release the server took ("100 Continue" came) counts as done. A job
// reported failed is cancelled; one whose cancel cannot reach the server stays held and is kept,
// to be cancelled by the next call that finds the server answering, or when the process ends. One
// window remains: a Release-Job that the server carried out while everything it sent back was
// lost and it stayed silent through the follow-up, or a kill after the server took the release.
// That document prints and is not reported printed.
//
// A lookup (printers, trays) ends at a kill or a cancel as a print does. It then fails as one
// whose server could not be read (EnumPrintersA and DeviceCapabilitiesA say
// RPC_S_SERVER_UNAVAILABLE), never as a queue without printers or trays: whoever asked must not
// take a lookup cut short for the server's answer.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "printers.h"
#include "printjob.h"
#include "winspool.h"

// The PPD calls are marked deprecated, yet a PPD is still how a queue with a driver names its
// trays and how such a queue is told which one to use.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace plat::print {

namespace {

// Bounds on the layer's clock. A call ends once the server has been silent for kAnswerMs
// (kProbeAnswerMs for the probe, which only decides between CUPS and the embedded set). Once a
// server has been named as not answering, a hung one would otherwise cost the full bound for
// every printer and job of a run: each later call first asks it, on kProbeMs for the connection
// and for the answer, whether it answers again, and waits the full bounds only when it does.
// What became of a job whose answer did not come is asked on kFollowUpMs: the server has just
// cost its bound, and a job that cannot be settled now is settled later. A call that was cut by a
// kill or a cancel asks on kStoppedFollowUpMs: whoever stops it waits for little more.
constexpr DWORD kConnectMs = 3000;
constexpr DWORD kAnswerMs = 30000;
constexpr DWORD kProbeMs = 1000;
constexpr DWORD kProbeAnswerMs = 10000;
constexpr DWORD kFollowUpMs = 500;
constexpr DWORD kStoppedFollowUpMs = 100;
// How often libcups asks the timeout callback while it waits, and how often the watchdog looks;
// real time.
constexpr double kCheckInSeconds = 0.05;
constexpr auto kWatchSlice = std::chrono::milliseconds(5);
constexpr size_t kWriteChunk = 16384;
constexpr size_t kMaxName = 255;  // IPP name values

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
struct IppDelete {
  void operator()(ipp_t* i) const { ippDelete(i); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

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

// SIGPIPE held blocked on the calling thread; one raised meanwhile is taken back, unless one was
// pending already.
class QuietPipe {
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

// Bytes in one of a socket's queues (-1: unknown).
int Queued(int fd, unsigned long which) {
  int bytes = -1;
  return fd >= 0 && ioctl(fd, which, &bytes) == 0 ? bytes : -1;
}

// Owns a connection's bound and cuts the connection (above). Made by the calling thread, which
// tells it the socket and counts the bytes its calls move; its own thread watches.
class Watchdog {
 public:
  enum Cut { kNone, kSilent, kEnded };

  explicit Watchdog(const plat::SynchronousIo* io) : io_(io), thread_([this] { Run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The server must answer within `ms` from now, and within `ms` of each sign of life after.
  void Arm(DWORD ms) {
    std::lock_guard<std::mutex> guard(lock_);
    bound_ms_ = ms;
    armed_ = true;
    last_ = GetTickCount();
  }
  // The socket libcups uses now. A socket already watched is recognised by its inode, whatever
  // its descriptor number.
  void Watch(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ >= 0 && st.st_ino == ino_ && st.st_dev == dev_) return;
    int mine = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (mine < 0) return;
    if (fd_ >= 0) close(fd_);
    fd_ = mine;
    ino_ = st.st_ino;
    dev_ = st.st_dev;
    outq_ = Queued(fd_, SIOCOUTQ);
    inq_ = Queued(fd_, SIOCINQ);
    if (cut_ != kNone) shutdown(fd_, SHUT_RDWR);
  }
  // The calling thread's call moved bytes to or from the server.
  void Progress() { progress_.fetch_add(1, std::memory_order_relaxed); }
  Cut cut() const { return cut_.load(); }
  // The bound in force when the connection was cut.
  DWORD cut_bound_ms() const {
    std::lock_guard<std::mutex> guard(lock_);
    return bound_ms_;
  }
  // Layer milliseconds since the server's last sign of life (or since the bound was set).
  DWORD silent_ms() const {
    std::lock_guard<std::mutex> guard(lock_);
    return GetTickCount() - last_;
  }
  // libcups's connect looks at this word while it waits.
  int* connect_cancel() { return &connect_cancel_; }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    uint32_t seen = progress_.load();
    while (!stop_) {
      wake_.wait_for(guard, kWatchSlice);
      if (stop_ || cut_ != kNone) continue;
      if (io_ && io_->Ended()) {
        CutNow(kEnded);
        continue;
      }
      DWORD now = GetTickCount();
      uint32_t moved = progress_.load(std::memory_order_relaxed);
      if (moved != seen) {
        seen = moved;
        last_ = now;
      }
      int out = Queued(fd_, SIOCOUTQ), in = Queued(fd_, SIOCINQ);
      if (out != outq_ || in != inq_) {
        outq_ = out;
        inq_ = in;
        last_ = now;
      }
      if (armed_ && static_cast<int32_t>(now - last_) >= static_cast<int32_t>(bound_ms_)) CutNow(kSilent);
    }
  }
  void CutNow(Cut why) {
    cut_ = why;
    std::atomic_ref<int>(connect_cancel_).store(1);
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }

  const plat::SynchronousIo* io_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool armed_ = false;
  DWORD bound_ms_ = 0;
  DWORD last_ = GetTickCount();
  int fd_ = -1;
  ino_t ino_ = 0;
  dev_t dev_ = 0;
  int outq_ = -1;
  int inq_ = -1;
  std::atomic<uint32_t> progress_{0};
  std::atomic<Cut> cut_{kNone};
  int connect_cancel_ = 0;
  std::thread thread_;
};

const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// An IPP message as the bytes that carry it, and back.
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

bool Failed(ipp_t* answer) { return !answer || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE; }

// The server's words on an answer: its status message, else the status's name.
std::string Said(ipp_t* answer) {
  if (!answer) return {};
  ipp_attribute_t* attr = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
  const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return text && *text ? text : ippErrorString(ippGetStatusCode(answer));
}

// One connection to the server for the calls of one layer call, under a watchdog. With
// `report`, a server that cannot be reached or falls silent is the caller's error: it goes to
// standard error when the connection ends (once for as long as the server stays so), and the
// server's state is kept as the reason of the calling thread's failure. `io`, when given, is the
// calling thread's call that a kill or a cancel ends.
//
//   Connection http(kConnectMs, kAnswerMs, true, &io);
//   Ipp answer = http.Request(request, "/printers/Q", pdf, size);  // the request is consumed
//   if (!answer && http.silent()) ...  // the server said nothing for the bound
class Connection {
 public:
  Connection(DWORD connect_ms, DWORD answer_ms, bool report, const plat::SynchronousIo* io)
      : report_(report), answer_ms_(answer_ms), dog_(io) {
    // libcups keeps the server it first read for each thread: forget it, so that CUPS_SERVER is
    // read afresh for every call.
    cupsSetServer(nullptr);
    host_ = cupsServer();
    port_ = ippPort();
    server_ = !host_.empty() && host_[0] == '/' ? host_ : host_ + ":" + std::to_string(port_);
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
  ~Connection() {
    http_.reset();
    if (!report_) return;
    Watchdog::Cut cut = dog_.cut();
    if (cut == Watchdog::kEnded) {
      SetPrintError("the wait for CUPS server " + server_ + " was cancelled");
      return;
    }
    if (cut == Watchdog::kNone && reached_ && !lost_) {
      ReportReachable(server_, true, "");
      return;
    }
    std::string reason = cut == Watchdog::kSilent
                             ? "no answer within " + std::to_string(dog_.cut_bound_ms() / 1000) + " s"
                         : reached_ ? "it dropped the connection"
                                    : Unreachable(host_);
    ReportReachable(server_, false, reason);
    SetPrintError("CUPS server " + server_ + " not answering (" + reason + ")");
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  explicit operator bool() const { return http_ && dog_.cut() == Watchdog::kNone; }
  bool silent() const { return dog_.cut() == Watchdog::kSilent; }
  bool ended() const { return dog_.cut() == Watchdog::kEnded; }
  bool cut() const { return dog_.cut() != Watchdog::kNone; }
  // Every byte of the last request went out to the server.
  bool sent_whole() const { return sent_whole_; }
  // The last request got no answer: the connection was cut, or the server dropped it.
  bool lost() const { return lost_ || cut(); }
  // The server said something on the last request: at least its "100 Continue", which it
  // writes once it has read the request and before it acts on it.
  bool heard() const { return heard_; }
  // The server's words on the last request that it did not answer with IPP.
  const std::string& said() const { return said_; }
  const std::string& server() const { return server_; }
  DWORD silent_ms() const { return dog_.silent_ms(); }

  // One IPP request (consumed) to `resource`, with `size` bytes of `data` after it; the server's
  // IPP answer, or null: the connection was cut or lost, or the server answered in HTTP alone
  // (said() says how).
  Ipp Request(ipp_t* request, const std::string& resource, const void* data = nullptr,
              size_t size = 0) {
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
    for (int attempt = 0; attempt < 2; ++attempt) {
      http_t* http = Begin();
      if (!http) return nullptr;
      httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
      httpSetLength(http, head.size() + size);
      httpSetExpect(http, HTTP_STATUS_CONTINUE);  // see the top of the file
      bool sent = httpPost(http, resource.c_str()) == 0 && Write(head.data(), head.size()) &&
                  (size == 0 || Write(data, size));
      sent_whole_ = sent;
      // A server may answer before it has read a request whole (one too large for it).
      http_status_t status = Head();
      if (status == HTTP_STATUS_UNAUTHORIZED && attempt == 0 && Authenticate("POST", resource)) continue;
      if (status != HTTP_STATUS_OK) return Refused(status);
      std::string body;
      if (!Body(&body)) {
        lost_ = true;
        said_ = "the answer broke off";
        return nullptr;
      }
      Ipp answer = IppFrom(body);
      if (!answer) said_ = "the server's answer is not IPP";
      return answer;
    }
    return nullptr;
  }

  // The body of `resource` into `out`; the HTTP status (HTTP_STATUS_ERROR when the connection
  // was cut or lost).
  http_status_t Get(const std::string& resource, std::string* out) {
    lost_ = false;
    said_.clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
      http_t* http = Begin();
      if (!http) return HTTP_STATUS_ERROR;
      if (httpGet(http, resource.c_str()) != 0) return HTTP_STATUS_ERROR;
      http_status_t status = Head();
      if (status == HTTP_STATUS_UNAUTHORIZED && attempt == 0 && Authenticate("GET", resource)) continue;
      if (status != HTTP_STATUS_OK) {
        Refused(status);
        return status;
      }
      if (Body(out)) return HTTP_STATUS_OK;
      lost_ = true;
      said_ = "the answer broke off";
      return HTTP_STATUS_ERROR;
    }
    return HTTP_STATUS_ERROR;
  }

 private:
  bool Open() {
    if (cut()) return false;
    http_.reset(httpConnect2(host_.c_str(), port_, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             static_cast<int>(plat::RealMs(connect_ms_)), dog_.connect_cancel()));
    if (!http_) return false;
    httpSetTimeout(http_.get(), kCheckInSeconds, &Connection::KeepWaiting, this);
    dog_.Watch(httpGetFd(http_.get()));
    return true;
  }
  // The connection fit for a new request, its fields cleared, the server's bound running. A new
  // connection where libcups would reconnect by itself at the request, so that every socket is
  // one the watchdog knows before the request goes out.
  http_t* Begin(DWORD bound_ms = 0) {
    if (!http_ || cut()) return nullptr;
    http_t* http = http_.get();
    const char* connection = httpGetField(http, HTTP_FIELD_CONNECTION);
    http_status_t status = httpGetStatus(http);
    bool fit = httpGetFd(http) >= 0 && httpGetState(http) == HTTP_STATE_WAITING &&
               status != HTTP_STATUS_ERROR && status < HTTP_STATUS_BAD_REQUEST &&
               !(connection && strcasecmp(connection, "close") == 0);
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
    dog_.Arm(bound_ms ? bound_ms : answer_ms_);
    httpClearFields(http);
    if (!auth_.empty()) httpSetField(http, HTTP_FIELD_AUTHORIZATION, auth_.c_str());
    return http;
  }
  // Whether the server answers at all: an OPTIONS request, which has no body.
  bool Answers(DWORD bound_ms) {
    http_t* http = Begin(bound_ms);
    if (http && httpOptions(http, "*") == 0 && Head() != HTTP_STATUS_ERROR) {
      if (!cut()) httpFlush(http);
      if (!cut()) return true;
    }
    lost_ = true;
    return false;
  }
  bool Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      size_t n = std::min(size, kWriteChunk);
      if (httpWrite2(http_.get(), p, n) < 0) return false;
      dog_.Progress();
      p += n;
      size -= n;
    }
    return true;
  }
  // The status line and fields of the answer.
  http_status_t Head() {
    http_t* http = http_.get();
    http_status_t status;
    do {
      status = httpUpdate(http);
      if (status != HTTP_STATUS_ERROR) {
        heard_ = true;
        dog_.Progress();
      }
    } while (status == HTTP_STATUS_CONTINUE && !cut());
    if (cut()) return HTTP_STATUS_ERROR;
    return status;
  }
  // The answer's body, read whole.
  bool Body(std::string* out) {
    http_t* http = http_.get();
    char buffer[32768];
    ssize_t n;
    while ((n = httpRead2(http, buffer, sizeof buffer)) > 0) {
      out->append(buffer, static_cast<size_t>(n));
      dog_.Progress();
    }
    return n == 0 && !cut() && httpGetState(http) == HTTP_STATE_WAITING;
  }
  // An answer in HTTP alone: what it says, and the rest of it read so that the connection can be
  // used again.
  Ipp Refused(http_status_t status) {
    if (status == HTTP_STATUS_ERROR) {
      lost_ = true;
      said_ = cut() ? "no answer" : "the connection was lost";
      return nullptr;
    }
    said_ = httpStatus(status);
    if (!cut()) httpFlush(http_.get());
    return nullptr;
  }
  // A server that wants to know who asks: this process's credentials where libcups finds some
  // (a local server's peer credentials or certificate). True when there is something to send.
  bool Authenticate(const char* method, const std::string& resource) {
    http_t* http = http_.get();
    httpFlush(http);
    if (cut() || cupsDoAuthentication(http, method, resource.c_str()) != 0) return false;
    const char* auth = httpGetAuthString(http);
    if (!auth || !*auth) return false;
    auth_ = auth;
    return true;
  }
  // libcups asks, every check-in while it waits, whether to wait on.
  static int KeepWaiting(http_t* http, void* self) {
    Connection& c = *static_cast<Connection*>(self);
    c.dog_.Watch(httpGetFd(http));
    return c.cut() ? 0 : 1;
  }

  QuietPipe quiet_;
  bool report_;
  DWORD answer_ms_;
  DWORD connect_ms_ = kConnectMs;
  std::string host_;
  int port_ = 0;
  std::string server_;
  std::string auth_;
  bool reached_ = false;
  bool sent_whole_ = false;
  bool lost_ = false;
  bool heard_ = false;
  std::string said_;
  Watchdog dog_;
  Http http_;
};

// `s` cut to `size` bytes before a UTF-8 character that does not fit whole.
std::string Utf8Cut(const std::string& s, size_t size) {
  if (s.size() <= size) return s;
  size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// A device URI without its user part and query, which may carry secrets.
std::string PortText(const char* uri) {
  if (!uri) return "CUPS:";
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return "CUPS:";
  std::string out = std::string(scheme) + ":";
  if (*host) out += "//" + std::string(host);
  std::string path = resource;
  out += path.substr(0, path.find('?'));
  return out;
}

std::string HostOf(const char* uri) {
  if (!uri) return {};
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  return host;
}

std::string PrinterUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

std::string PrinterResource(const std::string& queue) { return "/printers/" + queue; }

ipp_t* PrinterRequest(ipp_op_t op, const std::string& queue) {
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

ipp_t* JobRequest(ipp_op_t op, int id) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/jobs/%d", id);
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// The queue's answer to Get-Printer-Attributes for one attribute (null when none came).
Ipp PrinterAttribute(Connection& http, const Printer& printer, const char* name) {
  ipp_t* request = PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer.id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
  return http.Request(request, "/");
}

// ---- jobs the facility reported failed and could not cancel yet --------------------------

// A job of ours that must never print: it stays held on its server until it is cancelled. Its id
// is known unless its Print-Job went out whole and its answer never came: such a job, if the
// server made it, is found by its name among our held jobs (whenever it was made: a held job of
// ours was never released, and the server's clock need not agree with ours). Or one that was
// reported printed because the server took its release, whose answer never came: should it still
// be held, it is released.
struct Leftover {
  std::string server;
  std::string queue;
  int job = 0;
  bool release = false;
  std::string title;
  DWORD answering = 0;  // layer tick of the first search that found the server answering
};

int JobState(ipp_t* answer) {
  ipp_attribute_t* attr = ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
  return attr ? ippGetInteger(attr, 0) : 0;
}

bool Cancel(Connection& http, int id) {
  Ipp answer = http.Request(JobRequest(IPP_OP_CANCEL_JOB, id), "/jobs/");
  return answer && (!Failed(answer.get()) || ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND);
}

Ipp AskJob(Connection& http, int id) {
  ipp_t* request = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  return http.Request(request, "/jobs/");
}

// Cancels `l`'s job where it still waits to print. True when nothing is left to do for it.
bool Settle(Connection& http, Leftover& l) {
  if (!http) return false;
  if (l.job > 0) {
    Ipp answer = AskJob(http, l.job);
    if (!answer) return false;
    if (ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND) return true;
    if (Failed(answer.get())) return false;
    int state = JobState(answer.get());
    if (l.release) {
      if (state != IPP_JSTATE_HELD) return true;
      Ipp released = http.Request(JobRequest(IPP_OP_RELEASE_JOB, l.job), "/jobs/");
      return released && !Failed(released.get());
    }
    if (state == IPP_JSTATE_HELD || state == IPP_JSTATE_PENDING) return Cancel(http, l.job);
    return true;  // printing or printed (a release whose answer was lost), or ended
  }
  static const char* const kWanted[] = {"job-id", "job-name", "job-state"};
  ipp_t* request = PrinterRequest(IPP_OP_GET_JOBS, l.queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
  Ipp answer = http.Request(request, "/");
  if (!answer || Failed(answer.get())) return false;
  struct Found {
    int id = 0, state = 0;
    std::string name;
  };
  std::vector<Found> jobs(1);
  for (ipp_attribute_t* a = ippFirstAttribute(answer.get()); a; a = ippNextAttribute(answer.get())) {
    const char* name = ippGetName(a);
    if (!name) {
      jobs.emplace_back();
      continue;
    }
    if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    std::string key = name;
    if (key == "job-id") jobs.back().id = ippGetInteger(a, 0);
    if (key == "job-state") jobs.back().state = ippGetInteger(a, 0);
    if (key == "job-name" && ippGetString(a, 0, nullptr)) jobs.back().name = ippGetString(a, 0, nullptr);
  }
  bool found = false;
  for (const Found& j : jobs) {
    if (j.id <= 0 || j.state != IPP_JSTATE_HELD || j.name != l.title) continue;
    if (!Cancel(http, j.id)) return false;
    found = true;
  }
  if (found) return true;
  // A server that stopped while it held the request may make the job only as it runs again; a
  // search that finds nothing once it has answered for a whole bound is the last.
  DWORD now = GetTickCount();
  if (l.answering == 0) {
    l.answering = now ? now : 1;
    return false;
  }
  return now - l.answering >= kAnswerMs;
}

class Leftovers {
 public:
  ~Leftovers() {
    // The process ends: what can still be settled is settled, each server asked on the short
    // bounds.
    std::vector<Leftover> all;
    {
      std::lock_guard<std::mutex> guard(lock_);
      all.swap(jobs_);
    }
    while (!all.empty()) {
      std::string server = all.front().server;
      std::vector<Leftover> mine;
      for (auto it = all.begin(); it != all.end();) {
        if (it->server == server) {
          mine.push_back(*it);
          it = all.erase(it);
        } else {
          ++it;
        }
      }
      if (server != CurrentServer()) continue;  // libcups reaches one server per process setting
      Connection http(kProbeMs, kProbeMs, false, nullptr);
      for (Leftover& l : mine) Settle(http, l);
    }
  }
  void Add(Leftover l) {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.push_back(std::move(l));
  }
  // Settles what is left on the server of `http`, first thing on a new connection: a server
  // that does not answer costs the call no wait of its own.
  void SettleOn(Connection& http) {
    std::vector<Leftover> mine;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->server == http.server()) {
          mine.push_back(std::move(*it));
          it = jobs_.erase(it);
        } else {
          ++it;
        }
      }
    }
    std::vector<Leftover> kept;
    for (Leftover& l : mine)
      if (!Settle(http, l)) kept.push_back(std::move(l));
    std::lock_guard<std::mutex> guard(lock_);
    for (Leftover& l : kept) jobs_.push_back(std::move(l));
  }

 private:
  static std::string CurrentServer() {
    cupsSetServer(nullptr);
    std::string host = cupsServer();
    return !host.empty() && host[0] == '/' ? host : host + ":" + std::to_string(ippPort());
  }

  std::mutex lock_;
  std::vector<Leftover> jobs_;
};

Leftovers& TheLeftovers() {
  static Leftovers leftovers;
  return leftovers;
}

// ---- what the queues said --------------------------------------------------------------

// A queue whose trays a server that answers did not give: the reason goes to standard error and is
// kept for the caller's log. A silent server is named by its connection instead.
Lookup TraysFailed(const Connection& http, const Printer& printer, const char* step,
                   const std::string& said) {
  if (http.lost()) return Lookup::kNoServer;
  std::string reason = std::string(step) + " failed: " + (said.empty() ? "no reason given" : said);
  std::fprintf(stderr, "platform: CUPS queue %s: no trays: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
  return Lookup::kFailed;
}

// A queue without a PPD: its media-source values. kNoPrinter when the server knows no such queue.
Lookup MediaSources(Connection& http, const Printer& printer, std::vector<Bin>* out) {
  Ipp answer = PrinterAttribute(http, printer, "media-source-supported");
  if (answer && ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND) return Lookup::kNoPrinter;
  if (Failed(answer.get()))
    return TraysFailed(http, printer, "asking for its media sources", answer ? Said(answer.get()) : http.said());
  ipp_attribute_t* attr = ippFindAttribute(answer.get(), "media-source-supported", IPP_TAG_ZERO);
  for (int k = 0; attr && k < ippGetCount(attr); ++k) {
    const char* value = ippGetString(attr, k, nullptr);
    if (!value) continue;
    Bin bin;
    bin.number = static_cast<WORD>(DMBIN_USER + out->size());
    bin.name = value;
    bin.option = "media-source";
    bin.keyword = value;
    out->push_back(bin);
  }
  return Lookup::kFound;
}

// A PPD's text opened as libcups reads PPD files, without a file on disk.
ppd_file_t* OpenPpd(const std::string& text) {
  int fd = memfd_create("ppd", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  ppd_file_t* ppd = nullptr;
  if (write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
    ppd = ppdOpenFile(("/proc/self/fd/" + std::to_string(fd)).c_str());
  close(fd);
  return ppd;
}

Lookup Trays(Connection& http, const Printer& printer, std::vector<Bin>* out) {
  std::string text;
  http_status_t status = http.Get(PrinterResource(printer.id) + ".ppd", &text);
  if (http.cut()) return Lookup::kNoServer;
  if (status == HTTP_STATUS_NOT_FOUND) return MediaSources(http, printer, out);
  if (status != HTTP_STATUS_OK) return TraysFailed(http, printer, "fetching its PPD", http.said());
  ppd_file_t* ppd = OpenPpd(text);
  if (!ppd) {
    int line = 0;
    return TraysFailed(http, printer, "reading its PPD", ppdErrorString(ppdLastError(&line)));
  }
  if (ppd_option_t* slot = ppdFindOption(ppd, "InputSlot")) {
    for (int k = 0; k < slot->num_choices; ++k) {
      const ppd_choice_t& c = slot->choices[k];
      Bin bin;
      bin.number = static_cast<WORD>(DMBIN_USER + k);
      bin.name = c.text[0] ? c.text : c.choice;
      bin.option = "InputSlot";
      bin.keyword = c.choice;
      out->push_back(bin);
    }
  }
  ppdClose(ppd);
  return Lookup::kFound;
}

// The queue's own word on its state ("maintenance" after cupsreject -r maintenance), "" when it
// gives none.
std::string StateMessage(Connection& http, const Printer& printer) {
  Ipp answer = PrinterAttribute(http, printer, "printer-state-message");
  if (Failed(answer.get())) return {};
  ipp_attribute_t* attr = ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT);
  const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return text ? text : "";
}

// A job the queue refused: the server's reason, with the queue's state message, goes to
// standard error and is kept for the caller's log.
void RefusedJob(Connection& http, const Printer& printer, const std::string& said) {
  std::string reason = said.empty() ? "no reason given" : said;
  std::string state = StateMessage(http, printer);
  if (!state.empty() && reason.find(state) == std::string::npos) reason += " (" + state + ")";
  std::fprintf(stderr, "platform: CUPS queue %s refused the job: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
}

// A document that the server did not take (larger than it takes, a connection that dropped): not
// a refusal of the queue; whoever reads the log must look at the transfer.
void DocumentFailed(const Printer& printer, const std::string& said) {
  std::string reason = "sending its document failed: " + (said.empty() ? std::string("no reason given") : said);
  std::fprintf(stderr, "platform: CUPS queue %s: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
}

// A job of ours that is not to print: cancelled on `http` where it answers, else kept to be
// cancelled later.
void Drop(Connection& http, Leftover l) {
  if (http && Settle(http, l)) return;
  TheLeftovers().Add(std::move(l));
}

// How long a follow-up may wait for the server, 0 when it can learn nothing: after a silence the
// answer may have been lost on its way while the server works; after a kill or a cancel, only a
// server that was busy just now is asked.
DWORD FollowUpMs(const Connection& http) {
  if (http.silent()) return kFollowUpMs;
  return http.silent_ms() < kFollowUpMs ? kStoppedFollowUpMs : 0;
}

// What became of job `id`, whose release got no answer: printed (the server has released it,
// or took the release), or failed (held, and then cancelled or kept to be). The server's own word
// on a fresh connection decides; without one, whether it took the release (its "100 Continue"
// came): it writes that before it acts, and drops a request whose client has gone without it. A
// killed caller reports nothing: its job is cancelled wherever it has not begun to print.
int ReleaseOutcome(const Connection& main, const Printer& printer, int id, bool killed) {
  bool taken = main.heard() && !killed;
  Leftover l{main.server(), printer.id, id, taken, {}, 0};
  int state = 0;
  std::optional<Connection> http;
  if (DWORD ms = FollowUpMs(main)) {
    http.emplace(ms, ms, false, nullptr);
    Ipp answer = *http ? AskJob(*http, id) : nullptr;
    state = answer && !Failed(answer.get()) ? JobState(answer.get()) : 0;
  }
  if (state == 0) {
    TheLeftovers().Add(std::move(l));
    return taken ? PRINT_OK : PRINT_E_SPOOL;
  }
  bool released = state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED ||
                  state == IPP_JSTATE_COMPLETED || (state == IPP_JSTATE_PENDING && !killed);
  if (released) {
    std::fprintf(stderr, "platform: CUPS queue %s: the answer to the release of job %d was lost; the server has released it\n",
                 printer.name.c_str(), id);
    return PRINT_OK;
  }
  l.release = false;
  if (state == IPP_JSTATE_HELD || state == IPP_JSTATE_PENDING) Drop(*http, std::move(l));
  return PRINT_E_SPOOL;
}

// The job: held with its document, then released.
int Submit(Connection& http, const Printer& printer, const Bin* bin, const Job& job,
           const plat::SynchronousIo& io) {
  cups_option_t* options = nullptr;
  int count = 0;
  if (bin) count = cupsAddOption(bin->option.c_str(), bin->keyword.c_str(), count, &options);
  const char* sides = job.duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                      : job.duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                       : "one-sided";
  count = cupsAddOption("sides", sides, count, &options);
  count = cupsAddOption("orientation-requested", job.orientation == DMORIENT_LANDSCAPE ? "4" : "3",
                        count, &options);
  count = cupsAddOption("job-hold-until", "indefinite", count, &options);
  std::string title = Utf8Cut(job.title, kMaxName);
  ipp_t* request = PrinterRequest(IPP_OP_PRINT_JOB, printer.id);
  if (!title.empty()) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
  cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cupsFreeOptions(count, options);

  Ipp answer = http.Request(request, PrinterResource(printer.id), job.pdf, job.size);
  if (!answer) {
    if (!http.cut()) DocumentFailed(printer, http.said());
    // A request that went out whole without an answer may have made a held job: it is looked for
    // and cancelled.
    if (http.sent_whole() && http.lost()) {
      Leftover l{http.server(), printer.id, 0, false, title, 0};
      if (DWORD ms = FollowUpMs(http)) {
        Connection follow(ms, ms, false, nullptr);
        Drop(follow, std::move(l));
      } else {
        TheLeftovers().Add(std::move(l));
      }
    }
    return PRINT_E_SPOOL;
  }
  if (Failed(answer.get())) {
    RefusedJob(http, printer, Said(answer.get()));
    return PRINT_E_SPOOL;
  }
  ipp_attribute_t* attr = ippFindAttribute(answer.get(), "job-id", IPP_TAG_INTEGER);
  int id = attr ? ippGetInteger(attr, 0) : 0;
  if (id <= 0) {
    SetPrintError("the server took the job but gave no job id");
    return PRINT_E_SPOOL;
  }
  Ipp released = http.Request(JobRequest(IPP_OP_RELEASE_JOB, id), "/jobs/");
  if (released && !Failed(released.get())) return PRINT_OK;
  if (!released && http.lost()) return ReleaseOutcome(http, printer, id, io.Killed());
  std::string reason = "job " + std::to_string(id) + " was held, and releasing it failed: " +
                       (released ? Said(released.get()) : http.said());
  std::fprintf(stderr, "platform: CUPS queue %s: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
  Drop(http, Leftover{http.server(), printer.id, id, false, {}, 0});
  return PRINT_E_SPOOL;
}

class Cups : public Backend {
 public:
  bool List(std::vector<Printer>* out) override {
    out->clear();
    plat::SynchronousIo io;
    bool listed = false;
    {
      Connection http(kConnectMs, kAnswerMs, true, &io);
      if (http) TheLeftovers().SettleOn(http);
      listed = http && Read(http, out);
    }
    plat::CheckKilled();
    return listed;
  }

  Lookup Bins(const Printer& printer, std::vector<Bin>* out) override {
    out->clear();
    plat::SynchronousIo io;
    Lookup found = Lookup::kNoServer;
    {
      Connection http(kConnectMs, kAnswerMs, true, &io);
      if (http) TheLeftovers().SettleOn(http);
      if (http) found = Trays(http, printer, out);
    }
    if (found != Lookup::kFound) out->clear();
    plat::CheckKilled();
    return found;
  }

  int Print(const Printer& printer, const Bin* bin, const Job& job) override {
    plat::SynchronousIo io;
    int result = PRINT_E_SPOOL;
    {
      Connection http(kConnectMs, kAnswerMs, true, &io);
      if (http) TheLeftovers().SettleOn(http);
      if (http) result = Submit(http, printer, bin, job, io);
    }
    plat::CheckKilled();
    return result;
  }

 private:
  // The printers follow one another in the answer, each group of attributes ended by a separator.
  static bool Read(Connection& http, std::vector<Printer>* out) {
    static const char* const kWanted[] = {"printer-name", "printer-type", "device-uri",
                                          "printer-uri-supported"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
    Ipp answer = http.Request(request, "/");
    if (answer && ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND) return true;
    if (Failed(answer.get())) return false;

    Printer current;
    int type = 0;
    const char* device = nullptr;
    auto flush = [&] {
      if (!current.name.empty()) {
        current.id = current.name;
        current.connection = (type & CUPS_PRINTER_REMOTE) != 0;
        current.port = PortText(device);
        if (current.connection) current.server = HostOf(device);
        out->push_back(current);
      }
      current = Printer();
      type = 0;
      device = nullptr;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(answer.get()); a; a = ippNextAttribute(answer.get())) {
      const char* name = ippGetName(a);
      if (!name) {
        flush();
        continue;
      }
      if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
      std::string key = name;
      if (key == "printer-name" && ippGetString(a, 0, nullptr))
        current.name = ippGetString(a, 0, nullptr);
      else if (key == "printer-type")
        type = ippGetInteger(a, 0);
      else if (key == "device-uri")
        device = ippGetString(a, 0, nullptr);
    }
    flush();
    return true;
  }
};

}  // namespace

Backend& CupsBackend() {
  TheLeftovers();  // made first, so that it outlives every call that may add to it
  static Cups backend;
  return backend;
}

bool CupsAnswers() {
  Connection http(kProbeMs, kProbeAnswerMs, false, nullptr);
  if (!http) return false;
  // Any IPP answer will do (without a default printer it is "not found").
  return http.Request(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/") != nullptr;
}

}  // namespace plat::print
