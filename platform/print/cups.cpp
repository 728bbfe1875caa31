// The CUPS back end: queues, trays and jobs through libcups, on a connection of our own to
// the server that CUPS_SERVER (or the client's own setting) names.
//
// Printers are listed with CUPS-Get-Printers rather than cupsGetDests2: the latter also
// browses the network for printers, which takes time and reaches beyond this machine.
// Trays: a queue with a PPD lists its InputSlot choices and is sent InputSlot=<choice>; a
// driverless queue lists its IPP media-source values and is sent media-source=<value>. The
// k-th tray of a queue is bin DMBIN_USER + k.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform.h"
#include "printers.h"
#include "printjob.h"
#include "winspool.h"

// The PPD calls are marked deprecated, yet a PPD is still how a queue with a driver names its
// trays and how such a queue is told which one to use.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace plat::print {

namespace {

// Bounds on the layer's clock. A server that takes the connection and then says nothing must
// not hold the caller: each call ends once the server has been silent for kAnswerMs since the call
// began (kProbeAnswerMs for the probe, which only decides between CUPS and the embedded set). Once
// a server has been named as not answering, a hung one would otherwise cost the full bound for
// every printer and job of a run: each later call first asks it, on kProbeMs for the connection
// and for the answer, whether it answers again, and waits the full bounds only when it does.
//
// libcups waits on its own clock and asks the connection's timeout callback only when a wait has
// run its course; the same setting bounds each read and write of the socket, so a write to a
// server whose buffers are full comes back to the callback too. Each wait is set to what is left
// of the call's bound, and the callback sets it anew for the next one, so a call to a server that
// says nothing ends at its bound. The waits are not cut any shorter: libcups reads the body of an
// IPP answer with one wait of that setting before each piece and gives up, without asking the
// callback, when it runs out. A short wait there failed an answer whose header came at once and
// whose body came a moment later (a busy server), with no word of why. As it is, a wait there
// runs out only once the bound is spent or the server stopped in mid-answer for half of it.
//
// Before reading the answer to a request libcups waits up to a second of its own, on no setting
// of ours, for the server's go-ahead: the first wait of a call leaves that second out, so that a
// request to a server that says nothing still ends at its bound.
constexpr DWORD kConnectMs = 3000;
constexpr DWORD kAnswerMs = 30000;
constexpr DWORD kProbeMs = 1000;
constexpr DWORD kProbeAnswerMs = 10000;
constexpr long kGoAheadRealMs = 1000;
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

// Why a server cannot be reached, as far as this side can tell (libcups keeps no reason).
std::string Unreachable(const std::string& host) {
  if (!host.empty() && host[0] == '/')
    return access(host.c_str(), F_OK) != 0 ? "no socket at that path" : "the socket refuses connections";
  return "no connection";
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

// One connection to the server for the calls of one layer call. With `report`, a server that
// cannot be reached or leaves a call unanswered is the caller's error: it goes to standard error
// when the connection ends (once for as long as the server stays so), and the server's state is
// kept as the reason of the calling thread's failure. The probe stays quiet.
class Connection {
 public:
  Connection(DWORD connect_ms, DWORD answer_ms, bool report) : report_(report) {
    // libcups keeps the server it first read for each thread: forget it, so that CUPS_SERVER is
    // read afresh for every call.
    cupsSetServer(nullptr);
    host_ = cupsServer();
    int port = ippPort();
    server_ = !host_.empty() && host_[0] == '/' ? host_ : host_ + ":" + std::to_string(port);
    bool down = report_ && ReportedDown(server_);
    http_.reset(httpConnect2(host_.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             static_cast<int>(plat::RealMs(down ? kProbeMs : connect_ms)), nullptr));
    if (!http_) return;
    if (down) {
      Bound(kProbeMs);
      if (!Answers()) {
        http_.reset();
        return;
      }
      ReportReachable(server_, true, "");
    }
    Bound(answer_ms);
  }
  ~Connection() {
    if (!report_) return;
    if (http_ && !silent_) {
      ReportReachable(server_, true, "");
      return;
    }
    std::string reason =
        silent_ ? "no answer within " + std::to_string(bound_ms_ / 1000) + " s" : Unreachable(host_);
    ReportReachable(server_, false, reason);
    SetPrintError("CUPS server " + server_ + " not answering (" + reason + ")");
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The connection for a call that begins a request: the call is bounded from now. Usage:
  //   Ipp response(cupsDoRequest(http.Begin(), request, resource));
  //   cupsStartDocument(http.Begin(), ...);
  //   cupsWriteRequestData(http.get(), ...);   // the document's data and its end belong to the
  //   cupsFinishDocument(http.get(), ...);     // request that cupsStartDocument began
  http_t* Begin() {
    Arm();
    return http_.get();
  }
  // The connection for a call that goes on with the request begun last, within its bound.
  http_t* get() {
    Wait();
    return http_.get();
  }
  explicit operator bool() const { return http_ != nullptr; }
  // The server left a call unanswered: later calls on this connection would wait in vain.
  bool silent() const { return silent_; }

 private:
  // Whether the server answers at all. An OPTIONS request has no body: an IPP request would have
  // libcups wait a second of its own for the go-ahead to send one, on top of the bound.
  bool Answers() {
    http_t* http = Begin();
    httpClearFields(http);
    if (httpOptions(http, "*") != 0) return false;
    http_status_t status = HTTP_STATUS_CONTINUE;
    for (int i = 0; i < 3 && status == HTTP_STATUS_CONTINUE; ++i) status = httpUpdate(http);
    httpFlush(http);
    return status != HTTP_STATUS_ERROR && status != HTTP_STATUS_CONTINUE;
  }
  void Bound(DWORD answer_ms) {
    bound_ms_ = answer_ms;
    deadline_ = GetTickCount() + bound_ms_;
    Wait();
  }
  void Arm() {
    deadline_ = GetTickCount() + bound_ms_;
    fd_ = httpGetFd(http_.get());
    queued_ = Queued(fd_);
    Wait();
  }
  // libcups's next waits: what is left of the bound, at most the bound less the go-ahead second
  // (never less than half the bound), in real time.
  void Wait() {
    int32_t left = static_cast<int32_t>(deadline_ - GetTickCount());
    long bound = plat::RealMs(bound_ms_);
    long longest = std::max(bound - kGoAheadRealMs, bound / 2);
    long ms = std::max(1L, std::min(left > 0 ? plat::RealMs(static_cast<DWORD>(left)) : 0L, longest));
    httpSetTimeout(http_.get(), ms / 1000.0, &Connection::KeepWaiting, this);
  }
  // Bytes written to the socket that the server has not taken yet (-1: unknown).
  static int Queued(int fd) {
    int bytes = -1;
    return fd >= 0 && ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
  }
  // libcups asks, after a wait ran out, whether to wait on: until the bound has passed since the
  // call began or since the server last took some of what was written to it (a large document
  // to a slow server is not a silent one). A connection once given up waits no more.
  static int KeepWaiting(http_t* http, void* self) {
    Connection& c = *static_cast<Connection*>(self);
    if (c.silent_) return c.GiveUp();
    DWORD now = GetTickCount();
    int fd = httpGetFd(http);
    int queued = Queued(fd);
    if (fd == c.fd_ && queued >= 0 && queued < c.queued_) c.deadline_ = now + c.bound_ms_;
    c.fd_ = fd;
    c.queued_ = queued;
    if (static_cast<int32_t>(now - c.deadline_) < 0) {
      c.Wait();
      return 1;
    }
    c.silent_ = true;
    return c.GiveUp();
  }
  // The waits libcups still makes on a connection given up (flushing it, closing the request)
  // end at once.
  int GiveUp() {
    httpSetTimeout(http_.get(), 0.001, &Connection::KeepWaiting, this);
    return 0;
  }

  bool report_;
  DWORD bound_ms_ = 0;
  DWORD deadline_ = 0;
  int fd_ = -1;
  int queued_ = -1;
  std::string host_;
  std::string server_;
  Http http_;
  bool silent_ = false;
};

bool Failed(ipp_t* response) { return !response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE; }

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

// The queue's answer to Get-Printer-Attributes for one attribute (null when none came).
Ipp PrinterAttribute(Connection& http, const Printer& printer, const char* name) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  std::string uri = PrinterUri(printer.id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
  return Ipp(cupsDoRequest(http.Begin(), request, "/"));
}

// A queue whose trays a server that answers did not give: the reason goes to standard error and is
// kept for the caller's log. A silent server is named by its connection instead.
Lookup TraysFailed(const Connection& http, const Printer& printer, const char* step,
                   const char* said = cupsLastErrorString()) {
  if (http.silent()) return Lookup::kNoServer;
  std::string reason = std::string(step) + " failed: " + (said && *said ? said : "no reason given");
  std::fprintf(stderr, "platform: CUPS queue %s: no trays: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
  return Lookup::kFailed;
}

// A queue without a PPD: its media-source values. kNoPrinter when the server knows no such queue.
Lookup MediaSources(Connection& http, const Printer& printer, std::vector<Bin>* out) {
  Ipp response = PrinterAttribute(http, printer, "media-source-supported");
  if (response && ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND)
    return Lookup::kNoPrinter;
  if (Failed(response.get())) return TraysFailed(http, printer, "asking for its media sources");
  ipp_attribute_t* attr =
      ippFindAttribute(response.get(), "media-source-supported", IPP_TAG_ZERO);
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

// The queue's own word on its state ("maintenance" after cupsreject -r maintenance), "" when it
// gives none.
std::string StateMessage(Connection& http, const Printer& printer) {
  Ipp response = PrinterAttribute(http, printer, "printer-state-message");
  if (Failed(response.get())) return {};
  ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT);
  const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return text ? text : "";
}

// Create-Job for `printer` (0 when it fails; libcups keeps the server's reason). cupsCreateJob
// would first look the queue and the server's default up on a connection of libcups's own, which
// no bound of ours reaches: a server that hangs then would hold the caller for ever.
int CreateJob(Connection& http, const Printer& printer, const char* title, int count,
              cups_option_t* options) {
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  std::string uri = PrinterUri(printer.id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  if (title) ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
  cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  std::string resource = uri.substr(uri.find("/printers/"));
  Ipp response(cupsDoRequest(http.Begin(), request, resource.c_str()));
  if (Failed(response.get())) return 0;
  ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
  return id ? ippGetInteger(id, 0) : 0;
}

// A job the queue refused: the server's reason, with the queue's state message, goes to
// standard error and is kept for the caller's log.
void RefusedJob(Connection& http, const Printer& printer) {
  if (http.silent()) return;  // the server is named once; the job keeps the server's state
  const char* said = cupsLastErrorString();
  std::string reason = said && *said ? said : "no reason given";
  std::string state = StateMessage(http, printer);
  if (!state.empty() && reason.find(state) == std::string::npos) reason += " (" + state + ")";
  std::fprintf(stderr, "platform: CUPS queue %s refused the job: %s\n", printer.name.c_str(),
               reason.c_str());
  SetPrintError(reason);
}

// A job the queue accepted whose document did not arrive whole: not a refusal, whoever reads the
// log must look at the transfer (a size limit, a dropped connection), not at the queue.
void DocumentFailed(const Connection& http, const Printer& printer, int id, const char* step) {
  if (http.silent()) return;
  const char* said = cupsLastErrorString();
  std::string reason = "job " + std::to_string(id) + " accepted, but " + step +
                       " its document failed: " + (said && *said ? said : "no reason given");
  std::fprintf(stderr, "platform: CUPS queue %s: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
}

class Cups : public Backend {
 public:
  bool List(std::vector<Printer>* out) override {
    out->clear();
    Connection http(kConnectMs, kAnswerMs, true);
    if (!http) return false;
    static const char* const kWanted[] = {"printer-name", "printer-type", "device-uri",
                                          "printer-uri-supported"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
    Ipp response(cupsDoRequest(http.Begin(), request, "/"));
    if (response && ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) return true;
    if (Failed(response.get())) return false;

    // The printers follow one another, each group of attributes ended by a separator.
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
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get())) {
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

  Lookup Bins(const Printer& printer, std::vector<Bin>* out) override {
    out->clear();
    Connection http(kConnectMs, kAnswerMs, true);
    if (!http) return Lookup::kNoServer;
    char ppd_path[1024] = "";
    time_t modtime = 0;
    http_status_t status =
        cupsGetPPD3(http.Begin(), printer.id.c_str(), &modtime, ppd_path, sizeof ppd_path);
    if (status == HTTP_STATUS_NOT_FOUND) return MediaSources(http, printer, out);
    if (status != HTTP_STATUS_OK) return TraysFailed(http, printer, "fetching its PPD");
    ppd_file_t* ppd = ppdOpenFile(ppd_path);
    unlink(ppd_path);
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

  int Print(const Printer& printer, const Bin* bin, const Job& job) override {
    Connection http(kConnectMs, kAnswerMs, true);
    if (!http) return PRINT_E_SPOOL;
    cups_option_t* options = nullptr;
    int count = 0;
    if (bin) count = cupsAddOption(bin->option.c_str(), bin->keyword.c_str(), count, &options);
    const char* sides = job.duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                        : job.duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                         : "one-sided";
    count = cupsAddOption("sides", sides, count, &options);
    count = cupsAddOption("orientation-requested",
                          job.orientation == DMORIENT_LANDSCAPE ? "4" : "3", count, &options);
    std::string title = Utf8Cut(job.title, kMaxName);
    const char* name = title.empty() ? nullptr : title.c_str();

    int id = CreateJob(http, printer, name, count, options);
    cupsFreeOptions(count, options);
    if (id <= 0) {
      RefusedJob(http, printer);
      return PRINT_E_SPOOL;
    }
    int result = PRINT_E_SPOOL;
    const char* step = "sending";
    if (cupsStartDocument(http.Begin(), printer.id.c_str(), id, name, CUPS_FORMAT_PDF, 1) ==
        HTTP_STATUS_CONTINUE) {
      const char* p = static_cast<const char*>(job.pdf);
      size_t left = job.size;
      bool sent = true;
      while (sent && left > 0) {
        size_t n = left < 65536 ? left : 65536;
        sent = cupsWriteRequestData(http.get(), p, n) == HTTP_STATUS_CONTINUE;
        p += n;
        left -= n;
      }
      // Finished also after a failed write: the server's answer says why. A finish that got no
      // answer leaves libcups's last status as the job's creation left it: not a success.
      ipp_status_t finished = cupsFinishDocument(http.get(), printer.id.c_str());
      if (sent && !http.silent() && finished <= IPP_STATUS_OK_EVENTS_COMPLETE) result = PRINT_OK;
      if (sent) step = "finishing";
    }
    if (result != PRINT_OK) {
      DocumentFailed(http, printer, id, step);
      if (!http.silent()) cupsCancelJob2(http.Begin(), printer.id.c_str(), id, 0);
    }
    return result;
  }
};

}  // namespace

Backend& CupsBackend() {
  static Cups backend;
  return backend;
}

bool CupsAnswers() {
  Connection http(kProbeMs, kProbeAnswerMs, false);
  if (!http) return false;
  // Any IPP answer will do (without a default printer it is "not found").
  Ipp response(cupsDoRequest(http.Begin(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  return response != nullptr;
}

}  // namespace plat::print
