// Internal to the CUPS back end: one bounded connection to the server, the IPP bytes it carries,
// and the bounds every wait keeps (cupsconnection.cpp says how they are kept).
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>

#include "platform.h"
#include "windows.h"

namespace plat::print {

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

struct IppDelete {
  void operator()(ipp_t* i) const { ippDelete(i); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

bool Failed(ipp_t* answer);
// The server's words on an answer: its status message, else the status's name.
std::string Said(ipp_t* answer);

// The server CUPS_SERVER (or the client's own setting) names, as the facility names it: a
// socket's path, or host:port.
std::string CurrentServer();

// One connection to the server for the calls of one layer call. With `report`, a server that
// cannot be reached or falls silent is the caller's error: it goes to standard error when the
// connection ends (once for as long as the server stays so), and the server's state is kept as
// the reason of the calling thread's failure. `io`, when given, is the calling thread's call that
// a kill or a cancel ends. A connection the facility gives up on (silent for its bound, killed,
// cancelled) is closed at once with a reset, not a normal close.
//
//   Connection http(kConnectMs, kAnswerMs, true, &io);
//   Ipp answer = http.Request(request, "/printers/Q", pdf, size);  // the request is consumed
//   if (!answer && http.silent()) ...  // the server said nothing for the bound
class Connection {
 public:
  enum Cut { kNone, kSilent, kEnded };

  Connection(DWORD connect_ms, DWORD answer_ms, bool report, const plat::SynchronousIo* io);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  explicit operator bool() const;
  bool silent() const { return cut_ == kSilent; }
  bool ended() const { return cut_ == kEnded; }
  bool cut() const { return cut_ != kNone; }
  // Every byte of the last request went out to the server.
  bool sent_whole() const { return sent_whole_; }
  // The last request got no answer: the connection was cut, or the server dropped it.
  bool lost() const { return lost_ || cut(); }
  // The server said something on the last request: at least its "100 Continue", which it
  // writes once it has read the request and before it acts on it.
  bool heard() const { return heard_; }
  // The server's words on the last request that it did not answer with IPP; for an answer that
  // asks something of the client (a login, encryption, another address) what it asks, in words
  // an administrator can act on.
  const std::string& said() const { return said_; }
  const std::string& server() const { return server_; }
  // Layer milliseconds since the server's last sign of life (or since the bound was set).
  DWORD silent_ms() const;

  // One IPP request (consumed) to `resource`, with `size` bytes of `data` after it; the server's
  // IPP answer, or null: the connection was cut or lost, or the server answered in HTTP alone
  // (said() says how).
  Ipp Request(ipp_t* request, const std::string& resource, const void* data = nullptr, size_t size = 0);
  // The body of `resource` into `out`, the server allowed `bound_ms` of silence (0: the
  // connection's bound); the HTTP status (HTTP_STATUS_ERROR when the connection was cut or lost).
  http_status_t Get(const std::string& resource, std::string* out, DWORD bound_ms = 0);
  // Whether the server answers at all within `bound_ms`: an OPTIONS request, which has no body.
  bool Answers(DWORD bound_ms);
  // The caller accounts for this connection's failure itself (a document reported printed, a
  // queue whose PPD alone did not come): nothing is reported, no server is named as not
  // answering.
  void Excuse() { excused_ = true; }

 private:
  struct HttpClose {
    void operator()(http_t* h) const { httpClose(h); }
  };

  bool Open();
  http_t* Begin(DWORD bound_ms = 0);
  bool Write(const void* data, size_t size);
  http_status_t Head();
  bool Body(std::string* out);
  Ipp Refused(http_status_t status);
  bool Authenticate(const char* method, const std::string& resource);
  void Progress();
  bool Stopped();
  void Watch(int fd);
  void Abandon();
  static int KeepWaiting(http_t* http, void* self);

  // SIGPIPE blocked on the calling thread for the connection's life (cupsconnection.cpp); made
  // first and given back last.
  class QuietPipe;
  std::unique_ptr<QuietPipe> quiet_;
  bool report_;
  DWORD answer_ms_;
  const plat::SynchronousIo* io_;
  DWORD connect_ms_ = kConnectMs;
  std::string host_;
  int port_ = 0;
  std::string server_;
  std::string auth_;
  std::string tls_failure_;
  bool reached_ = false;
  bool sent_whole_ = false;
  bool lost_ = false;
  bool heard_ = false;
  bool excused_ = false;
  std::string said_;
  Cut cut_ = kNone;
  // The bound in force, and the server's last sign of life (layer ticks).
  DWORD bound_ms_ = 0;
  DWORD last_ = 0;
  // The socket watched (by its inode, whatever its descriptor number) and its queues as last read.
  ino_t ino_ = 0;
  int outq_ = -1;
  int inq_ = -1;
  std::unique_ptr<http_t, HttpClose> http_;
};

}  // namespace plat::print
