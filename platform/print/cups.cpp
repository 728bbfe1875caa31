// The CUPS back end: queues, trays and jobs through libcups, on connections of our own to the
// server that CUPS_SERVER (or the client's own setting) names (cupsconnection.cpp: how every wait
// ends at its bound, a kill or a cancel).
//
// Printers are listed with CUPS-Get-Printers rather than cupsGetDests2: the latter also
// browses the network for printers, which takes time and reaches beyond this machine.
// Trays: a queue with a PPD lists its InputSlot choices and is sent InputSlot=<choice>; a
// driverless queue lists its IPP media-source values and is sent media-source=<value>. The
// k-th tray of a queue is bin DMBIN_USER + k. A queue whose PPD did not come within the bound
// while its server answers otherwise is asked for it on the short bound from then on, until it
// comes: a lookup of its trays and a document for it cost one bound between them, not one each.
//
// A document goes out held (job-hold-until "indefinite"), as one Print-Job request carrying it,
// and is released (Release-Job) once the server has answered that it took it whole: nothing
// prints before the caller can be told. Every request asks for "100 Continue" (its body follows
// at once all the same): the server writes that once it has read a request and before it acts on
// it, and drops the request when the write finds the client gone (a connection given up on is
// reset for that), so a request that waited in the socket of a stopped server is not carried out
// for a caller who gave up. When an answer does not come, the facility asks the server what
// became of the job on a fresh connection, on a short bound (a server that went silent costs its
// bound once), and reports what the server says; without its word, a release the server took
// ("100 Continue" came) counts as done. A job reported failed is cancelled; one whose cancel
// cannot reach the server stays held and is settled by the next call that finds the server
// answering, in this process or, through the record of held jobs (heldjobs.h), in the next one
// of the same user. A job is known by its id, or where its id was lost by its try's own mark.
// One window remains: a Release-Job that the server carried out while everything it sent back
// was lost and it stayed silent through the follow-up, a kill after the server took the release,
// or a server that wrote "100 Continue" to a caller still there and stopped before it acted.
// That document prints and is not reported printed.
//
// A lookup (printers, trays) ends at a kill or a cancel as a print does. It then fails as one
// whose server could not be read (EnumPrintersA and DeviceCapabilitiesA say
// RPC_S_SERVER_UNAVAILABLE), never as a queue without printers or trays: whoever asked must not
// take a lookup cut short for the server's answer.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cupsconnection.h"
#include "heldjobs.h"
#include "platform.h"
#include "printers.h"
#include "printjob.h"
#include "winspool.h"

// The PPD calls are marked deprecated, yet a PPD is still how a queue with a driver names its
// trays and how such a queue is told which one to use.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace plat::print {

namespace {

constexpr size_t kMaxName = 255;  // IPP name values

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


// ---- held jobs that still wait to be settled -------------------------------------------

// A job of ours that must never print: it stays held on its server until it is cancelled. Or one
// that was reported printed because the server took its release, whose answer never came: should
// it still be held, it is released. Its record (heldjobs.h) stays until it is settled.
struct Leftover {
  HeldJob job;
  DWORD answering = 0;  // layer tick of the first search that found the server answering
};

// What the server says of one job.
struct JobFacts {
  int id = 0;
  int state = 0;
  std::string name;
  bool marked = false;  // the server kept the try's mark
  std::string mark;
};

// The attributes a job is known by: its try's mark, which the server keeps as
// "document-name-supplied", and its name where a server keeps no mark.
const char* const kIdentity[] = {"job-id", "job-state", "job-name", "document-name-supplied"};

// The jobs an answer describes, each group of attributes ended by a separator.
std::vector<JobFacts> Jobs(ipp_t* answer) {
  std::vector<JobFacts> jobs(1);
  for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
    const char* name = ippGetName(a);
    if (!name) {
      jobs.emplace_back();
      continue;
    }
    if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    std::string key = name;
    const char* text = ippGetString(a, 0, nullptr);
    JobFacts& j = jobs.back();
    if (key == "job-id") j.id = ippGetInteger(a, 0);
    if (key == "job-state") j.state = ippGetInteger(a, 0);
    if (key == "job-name" && text) j.name = text;
    if (key == "document-name-supplied" && text) {
      j.marked = true;
      j.mark = text;
    }
  }
  return jobs;
}

// Whether the server's job is the one `held` records. By its id a restarted server may name
// another job: the mark decides (the name where the server keeps no mark). Without its id, the
// mark alone.
bool IsHeld(const JobFacts& j, const HeldJob& held) {
  if (j.marked) return j.mark == held.mark;
  return held.id > 0 && j.name == held.title;
}

bool Cancel(Connection& http, int id) {
  Ipp answer = http.Request(JobRequest(IPP_OP_CANCEL_JOB, id), "/jobs/");
  return answer && (!Failed(answer.get()) || ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND);
}

Ipp AskJob(Connection& http, int id) {
  ipp_t* request = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES, id);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                sizeof kIdentity / sizeof kIdentity[0], nullptr, kIdentity);
  return http.Request(request, "/jobs/");
}

// Acts on the server's job `j` as `held` asks. True when nothing is left to do for it.
bool SettleJob(Connection& http, const HeldJob& held, const JobFacts& j) {
  if (held.release) {
    if (j.state != IPP_JSTATE_HELD) return true;
    Ipp released = http.Request(JobRequest(IPP_OP_RELEASE_JOB, j.id), "/jobs/");
    return released && !Failed(released.get());
  }
  if (j.state == IPP_JSTATE_HELD || j.state == IPP_JSTATE_PENDING) return Cancel(http, j.id);
  return true;  // printing or printed (a release whose answer was lost), or ended
}

// Settles `l`'s job where it still waits. True when nothing is left to do for it.
bool Settle(Connection& http, Leftover& l) {
  if (!http) return false;
  if (l.job.id > 0) {
    Ipp answer = AskJob(http, l.job.id);
    if (!answer) return false;
    if (ippGetStatusCode(answer.get()) == IPP_STATUS_ERROR_NOT_FOUND) return true;
    if (Failed(answer.get())) return false;
    JobFacts j = Jobs(answer.get()).front();
    j.id = l.job.id;
    return !IsHeld(j, l.job) || SettleJob(http, l.job, j);
  }
  // Its id was lost: the job that carries its mark among the user's unfinished jobs.
  ipp_t* request = PrinterRequest(IPP_OP_GET_JOBS, l.job.queue);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                sizeof kIdentity / sizeof kIdentity[0], nullptr, kIdentity);
  Ipp answer = http.Request(request, "/");
  if (!answer || Failed(answer.get())) return false;
  for (const JobFacts& j : Jobs(answer.get()))
    if (j.id > 0 && IsHeld(j, l.job)) return SettleJob(http, l.job, j);
  // A server that stopped while it held the request may make the job only as it runs again; a
  // search that finds nothing once it has answered for a whole bound is the last.
  DWORD now = GetTickCount();
  if (l.answering == 0) {
    l.answering = now ? now : 1;
    return false;
  }
  return now - l.answering >= kAnswerMs;
}

// Settles `l` on `http`, striking it off the record once nothing is left to do. True then.
bool SettleAndForget(Connection& http, Leftover& l) {
  if (!Settle(http, l)) return false;
  heldjobs::Remove(l.job.mark);
  return true;
}

class Leftovers {
 public:
  ~Leftovers() {
    // The process ends: what can still be settled is settled, each server asked on the short
    // bounds; the rest stays in the record for the next process.
    std::vector<Leftover> all;
    {
      std::lock_guard<std::mutex> guard(lock_);
      all.swap(jobs_);
    }
    const std::string current = CurrentServer();  // libcups reaches one server per process setting
    std::optional<Connection> http;
    for (Leftover& l : all) {
      if (l.job.server != current) continue;
      if (!http) http.emplace(kProbeMs, kProbeMs, false, nullptr);
      SettleAndForget(*http, l);
    }
  }
  void Add(Leftover l) {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.push_back(std::move(l));
  }
  // Settles what is left on the server of `http`, this process's and that of processes that have
  // ended, first thing on a new connection: a server that does not answer costs the call no wait
  // of its own.
  void SettleOn(Connection& http) {
    std::vector<Leftover> mine;
    for (HeldJob& job : heldjobs::Adopt(http.server())) mine.push_back({std::move(job), 0});
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->job.server == http.server()) {
          mine.push_back(std::move(*it));
          it = jobs_.erase(it);
        } else {
          ++it;
        }
      }
    }
    std::vector<Leftover> kept;
    for (Leftover& l : mine)
      if (!SettleAndForget(http, l)) kept.push_back(std::move(l));
    std::lock_guard<std::mutex> guard(lock_);
    for (Leftover& l : kept) jobs_.push_back(std::move(l));
  }

 private:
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

// Queues (server and queue) whose PPD did not come within the bound while their server answered
// otherwise: until it comes, it is asked for on the short bound.
std::mutex g_slow_ppd_lock;
std::set<std::string> g_slow_ppds;

bool SlowPpd(const std::string& key, std::optional<bool> slow = std::nullopt) {
  std::lock_guard<std::mutex> guard(g_slow_ppd_lock);
  if (slow) {
    if (*slow)
      g_slow_ppds.insert(key);
    else
      g_slow_ppds.erase(key);
  }
  return g_slow_ppds.count(key) != 0;
}

// A PPD that did not come within `bound_ms`: when the server answers otherwise, the queue's
// failure, named for what it is (and the queue asked on the short bound from then on); else the
// server's.
Lookup PpdSilent(Connection& http, const Printer& printer, DWORD bound_ms, const plat::SynchronousIo* io) {
  Connection probe(kProbeMs, kProbeMs, false, io);
  if (!probe || !probe.Answers(kProbeMs)) return Lookup::kNoServer;
  http.Excuse();
  SlowPpd(http.server() + "\n" + printer.id, true);
  std::string reason = "CUPS server " + http.server() + " sent no PPD for queue " + printer.name + " within " +
                       std::to_string(bound_ms / 1000) + " s, though it answers otherwise";
  std::fprintf(stderr, "platform: %s\n", reason.c_str());
  SetPrintError(reason);
  return Lookup::kFailed;
}

Lookup Trays(Connection& http, const Printer& printer, std::vector<Bin>* out, const plat::SynchronousIo& io) {
  const std::string key = http.server() + "\n" + printer.id;
  DWORD bound = SlowPpd(key) ? kProbeMs : kAnswerMs;
  std::string text;
  http_status_t status = http.Get(PrinterResource(printer.id) + ".ppd", &text, bound);
  if (http.silent()) return PpdSilent(http, printer, bound, &io);
  if (http.cut()) return Lookup::kNoServer;
  if (status == HTTP_STATUS_OK) SlowPpd(key, false);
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

// A document that the server did not take (larger than it takes, a connection that dropped, an
// answer that asks something of the client): not a refusal of the queue; whoever reads the log
// must look at the transfer.
void DocumentFailed(const Printer& printer, const std::string& said) {
  std::string reason = "sending its document failed: " + (said.empty() ? std::string("no reason given") : said);
  std::fprintf(stderr, "platform: CUPS queue %s: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
}

// A job of ours that is not to print: cancelled on `http` where it answers, else kept to be
// cancelled later.
void Drop(Connection& http, Leftover l) {
  if (http && SettleAndForget(http, l)) return;
  TheLeftovers().Add(std::move(l));
}

// How long a follow-up may wait for the server, 0 when it can learn nothing: after a silence the
// answer may have been lost on its way while the server works; after a kill or a cancel, only a
// server that was busy just now is asked.
DWORD FollowUpMs(const Connection& http) {
  if (http.silent()) return kFollowUpMs;
  return http.silent_ms() < kFollowUpMs ? kStoppedFollowUpMs : 0;
}

// What became of job `held`, whose release got no answer: printed (the server has released it,
// or took the release), or failed (held, and then cancelled or kept to be). The server's own word
// on a fresh connection decides; without one, whether it took the release (its "100 Continue"
// came): it writes that before it acts, and drops a request whose client has gone without it. A
// killed caller reports nothing: its job is cancelled wherever it has not begun to print. A
// document reported printed leaves no failure behind: the connection's loss is not the caller's.
int ReleaseOutcome(Connection& main, const Printer& printer, HeldJob held, bool killed) {
  bool taken = main.heard() && !killed;
  held.release = taken;
  int state = 0;
  std::optional<Connection> http;
  if (DWORD ms = FollowUpMs(main)) {
    http.emplace(ms, ms, false, nullptr);
    Ipp answer = *http ? AskJob(*http, held.id) : nullptr;
    state = answer && !Failed(answer.get()) ? Jobs(answer.get()).front().state : 0;
  }
  if (state == 0) {
    if (taken) {
      main.Excuse();
      heldjobs::Update(held);
    }
    TheLeftovers().Add({held, 0});
    return taken ? PRINT_OK : PRINT_E_SPOOL;
  }
  bool released = state == IPP_JSTATE_PROCESSING || state == IPP_JSTATE_STOPPED ||
                  state == IPP_JSTATE_COMPLETED || (state == IPP_JSTATE_PENDING && !killed);
  if (released) {
    main.Excuse();
    heldjobs::Remove(held.mark);
    std::fprintf(stderr, "platform: CUPS queue %s: the answer to the release of job %d was lost; the server has released it\n",
                 printer.name.c_str(), held.id);
    return PRINT_OK;
  }
  held.release = false;
  if (state == IPP_JSTATE_HELD || state == IPP_JSTATE_PENDING)
    Drop(*http, {held, 0});
  else
    heldjobs::Remove(held.mark);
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
  HeldJob held{http.server(), printer.id, heldjobs::NewMark(), Utf8Cut(job.title, kMaxName)};
  ipp_t* request = PrinterRequest(IPP_OP_PRINT_JOB, printer.id);
  if (!held.title.empty())
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, held.title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, held.mark.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
  cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cupsFreeOptions(count, options);

  // Written down before it goes: a process that ends before the job is settled leaves it to
  // the next.
  heldjobs::Add(held);
  Ipp answer = http.Request(request, PrinterResource(printer.id), job.pdf, job.size);
  if (!answer) {
    if (!http.cut()) DocumentFailed(printer, http.said());
    // A request that went out whole without an answer may have made a held job: it is looked for
    // by its mark and cancelled.
    if (http.sent_whole() && http.lost()) {
      if (DWORD ms = FollowUpMs(http)) {
        Connection follow(ms, ms, false, nullptr);
        Drop(follow, {held, 0});
      } else {
        TheLeftovers().Add({held, 0});
      }
    } else {
      heldjobs::Remove(held.mark);
    }
    return PRINT_E_SPOOL;
  }
  if (Failed(answer.get())) {
    heldjobs::Remove(held.mark);
    RefusedJob(http, printer, Said(answer.get()));
    return PRINT_E_SPOOL;
  }
  ipp_attribute_t* attr = ippFindAttribute(answer.get(), "job-id", IPP_TAG_INTEGER);
  held.id = attr ? ippGetInteger(attr, 0) : 0;
  if (held.id <= 0) {
    SetPrintError("the server took the job but gave no job id");
    held.id = 0;
    Drop(http, {held, 0});
    return PRINT_E_SPOOL;
  }
  heldjobs::Update(held);
  Ipp released = http.Request(JobRequest(IPP_OP_RELEASE_JOB, held.id), "/jobs/");
  if (released && !Failed(released.get())) {
    heldjobs::Remove(held.mark);
    return PRINT_OK;
  }
  if (!released && http.lost()) return ReleaseOutcome(http, printer, held, io.Killed());
  std::string reason = "job " + std::to_string(held.id) + " was held, and releasing it failed: " +
                       (released ? Said(released.get()) : http.said());
  std::fprintf(stderr, "platform: CUPS queue %s: %s\n", printer.name.c_str(), reason.c_str());
  SetPrintError(reason);
  Drop(http, {held, 0});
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
      if (http) found = Trays(http, printer, out, io);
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
    if (Failed(answer.get())) {
      // A server that answered, but not with its printers, says why (one that did not answer is
      // named by its connection).
      if (!http.lost())
        SetPrintError("CUPS server " + http.server() + ": listing its printers failed: " +
                      (answer ? Said(answer.get()) : http.said()));
      return false;
    }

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
