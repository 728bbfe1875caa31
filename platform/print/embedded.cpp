// The embedded printer set: printers described by files in a folder of the layer's root, each
// job written into the printer's job folder as its PDF and a record of its settings.
//
// Files are opened relative to the folder's descriptor and never through a link, so a name
// planted in the folder cannot send a job elsewhere; job numbers are claimed by creating the
// job's PDF exclusively, so two processes printing at once never share one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "embeddedformat.h"
#include "platform.h"
#include "printers.h"
#include "printjob.h"
#include "winbase.h"

namespace plat::print {

namespace {

const char kDescSuffix[] = ".printer";
const char kJobsSuffix[] = ".jobs";
const char kRecordSuffix[] = ".record";

struct Desc {
  Printer printer;
  std::vector<Bin> bins;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// Reads the whole of a regular file in `dir` into `out`; a link in its place, a directory or a
// pipe by that name fails rather than being followed or read, and a read cut by a signal is tried
// again.
bool ReadAt(int dir, const std::string& name, std::string* out) {
  Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

// A write that reports no bytes counts as a failure, so a device that accepts nothing cannot keep
// the loop turning forever.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes a new file `name` in `dir` (mode 0600); fails when anything is there by that name.
bool CreateExclusive(int dir, const std::string& name, const void* data, size_t size) {
  int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size);
  // The close is checked too, since a write error may first show there; a file that did not come
  // out whole is removed so no part of it stays behind under the name.
  ok = close(fd) == 0 && ok;
  if (!ok) unlinkat(dir, name.c_str(), 0);
  return ok;
}

// The names in `dir`, "." and ".." included, sorted byte by byte: the caller's descriptor is
// duplicated because closedir closes the one fdopendir was given, and the caller's own stays open.
std::vector<std::string> Names(int dir) {
  std::vector<std::string> names;
  int copy = dup(dir);
  if (copy < 0) return names;
  DIR* d = fdopendir(copy);
  if (!d) {
    close(copy);
    return names;
  }
  while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int OpenFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The job folder of a printer, made on first use; a link in its place is refused.
int OpenJobFolder(int folder, const std::string& stem) {
  std::string name = stem + kJobsSuffix;
  // The result is not checked: a folder already there is the usual case, and anything else shows
  // in the openat that follows.
  mkdirat(folder, name.c_str(), 0700);
  return openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Each bad description is reported once per process: listing printers happens often.
void ReportBad(const std::string& file, const std::string& why) {
  static std::mutex lock;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> guard(lock);
  // The key joins file and reason, so a file that later fails for another reason is reported
  // again.
  if (!reported.insert(file + "\n" + why).second) return;
  std::fprintf(stderr, "platform: printer description %s left out: %s\n", file.c_str(), why.c_str());
}

// "12 Upper tray" gives bin 12 named "Upper tray", and "12" alone gives bin 12 with no name; "0",
// "123456" (more than five digits) and "12x" are refused.
bool ParseBin(const std::string& value, Bin* bin, std::string* error) {
  size_t end = 0;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  long n = end > 0 && end <= 5 ? std::strtol(value.substr(0, end).c_str(), nullptr, 10) : 0;
  if (n < 1 || n > 32767 || (end < value.size() && value[end] != ' ')) {
    *error = "bin: a number from 1 to 32767, then a blank and the bin's name";
    return false;
  }
  bin->number = static_cast<WORD>(n);
  bin->name = end < value.size() ? value.substr(end + 1) : std::string();
  return true;
}

bool ParseDesc(const std::string& stem, const std::string& text, Desc* desc, std::string* error) {
  std::vector<std::pair<std::string, std::string>> fields;
  if (!ParseRecord(text, &fields, error)) return false;
  // The stem is the printer's id, and "EMBEDDED:" is its port unless a "port" line names another;
  // keys may come in any order, and a repeated kind, server or port keeps its last value.
  desc->printer = Printer();
  desc->printer.id = stem;
  desc->printer.port = "EMBEDDED:";
  desc->bins.clear();
  bool named = false;
  for (const auto& [key, value] : fields) {
    if (key == "name") {
      if (named || value.empty()) {
        *error = "name: exactly one, not empty";
        return false;
      }
      desc->printer.name = value;
      named = true;
    } else if (key == "kind") {
      if (value != "local" && value != "connection") {
        *error = "kind: local or connection, not \"" + value + "\"";
        return false;
      }
      desc->printer.connection = value == "connection";
    } else if (key == "server") {
      desc->printer.server = value;
    } else if (key == "port") {
      desc->printer.port = value;
    } else if (key == "bin") {
      Bin bin;
      if (!ParseBin(value, &bin, error)) return false;
      for (const Bin& b : desc->bins) {
        if (b.number == bin.number) {
          *error = "bin: number " + std::to_string(bin.number) + " given twice";
          return false;
        }
      }
      desc->bins.push_back(bin);
    } else {
      *error = "unknown key \"" + key + "\"";
      return false;
    }
  }
  if (!named) {
    *error = "name: missing";
    return false;
  }
  return true;
}

// Every valid description, in file-name order; a later description of a name already seen is
// left out.
std::vector<Desc> ReadAll() {
  std::vector<Desc> all;
  std::string path = EmbeddedPrinterFolder();
  Fd folder(OpenFolder(path));
  if (folder.get() < 0) return all;
  for (const std::string& file : Names(folder.get())) {
    // EndsWith needs at least one character before the suffix, so a file named only ".printer" is
    // never taken, and every stem is non-empty.
    if (!EndsWith(file, kDescSuffix)) continue;
    std::string text, error;
    Desc desc;
    // A file that cannot be read (a link, a directory) is passed over without a report; only one
    // that reads but does not parse is named.
    if (!ReadAt(folder.get(), file, &text)) continue;
    std::string stem = file.substr(0, file.size() - std::strlen(kDescSuffix));
    if (!ParseDesc(stem, text, &desc, &error)) {
      ReportBad(path + "/" + file, error);
      continue;
    }
    bool seen = std::any_of(all.begin(), all.end(),
                            [&](const Desc& d) { return d.printer.name == desc.printer.name; });
    if (seen) {
      ReportBad(path + "/" + file, "a printer named \"" + desc.printer.name + "\" is described already");
      continue;
    }
    all.push_back(std::move(desc));
  }
  return all;
}

std::string Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return buf;
}

std::string JobName(int number, const char* suffix) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "job-%06d%s", number, suffix);
  return buf;
}

// The number in "job-NNNNNN<suffix>", or 0.
int JobNumber(const std::string& name, const char* suffix) {
  if (name.rfind("job-", 0) != 0 || !EndsWith(name, suffix)) return 0;
  std::string digits = name.substr(4, name.size() - 4 - std::strlen(suffix));
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return std::atoi(digits.c_str());
}

class Embedded : public Backend {
 public:
  // Every call reads the folder afresh, so descriptions added or removed by another process show
  // at once; List never fails, and a missing folder gives no printers.
  bool List(std::vector<Printer>* out) override {
    out->clear();
    for (Desc& d : ReadAll()) out->push_back(std::move(d.printer));
    return true;
  }

  // Printers are matched by id, the file stem, not by the name shown to the caller.
  Lookup Bins(const Printer& printer, std::vector<Bin>* out) override {
    for (Desc& d : ReadAll()) {
      if (d.printer.id == printer.id) {
        *out = std::move(d.bins);
        return Lookup::kFound;
      }
    }
    return Lookup::kNoPrinter;
  }

  int Print(const Printer& printer, const Bin* bin, const Job& job) override {
    Fd folder(OpenFolder(EmbeddedPrinterFolder()));
    if (folder.get() < 0) return PRINT_E_SPOOL;
    Fd jobs(OpenJobFolder(folder.get(), printer.id));
    if (jobs.get() < 0) return PRINT_E_SPOOL;

    // The next number is one past the highest PDF present: with job-000007.pdf there, 8 is tried
    // first.
    int number = 0;
    for (const std::string& name : Names(jobs.get()))
      number = std::max(number, JobNumber(name, ".pdf"));
    // Another process may claim the next number first: then take the one after it.
    for (;;) {
      ++number;
      // JobNumber reads at most nine digits, so a larger number could never be found again by a
      // later job or by EmbeddedJobs.
      if (number > 999999999) return PRINT_E_SPOOL;
      if (CreateExclusive(jobs.get(), JobName(number, ".pdf"), job.pdf, job.size)) break;
      // Only a name already taken means another claim came first; any other failure ends the job.
      if (errno != EEXIST) return PRINT_E_SPOOL;
    }

    std::string record = FormatRecord({
        {"job", std::to_string(number)},
        {"printer", printer.name},
        {"title", job.title},
        {"bin", std::to_string(bin ? bin->number : 0)},
        {"binname", bin ? bin->name : std::string()},
        {"duplex", std::to_string(job.duplex)},
        {"orientation", std::to_string(job.orientation)},
        {"pages", std::to_string(job.pages)},
        {"bytes", std::to_string(job.size)},
        {"time", Now()},
    });
    // The record comes last and whole (written aside, then renamed into place): a job with a
    // record is complete.
    std::string temp = "." + JobName(number, ".tmp");
    // The temporary name begins with "." and ends in ".tmp", so JobNumber never takes it for a
    // record.
    std::string final_name = JobName(number, kRecordSuffix);
    if (!CreateExclusive(jobs.get(), temp, record.data(), record.size()) ||
        renameat(jobs.get(), temp.c_str(), jobs.get(), final_name.c_str()) != 0) {
      // Both files go on any failure, so no PDF is left without its record; a rename that failed
      // leaves the temporary file, which the first unlink removes.
      unlinkat(jobs.get(), temp.c_str(), 0);
      unlinkat(jobs.get(), JobName(number, ".pdf").c_str(), 0);
      return PRINT_E_SPOOL;
    }
    return PRINT_OK;
  }
};

}  // namespace

Backend& EmbeddedBackend() {
  // Built on its first use; the language makes that first construction safe when threads race to
  // it.
  static Embedded backend;
  return backend;
}

}  // namespace plat::print

namespace plat {

using print::Desc;

std::string EmbeddedPrinterFolder() {
  std::string path;
  // A non-empty VS_PLAT_PRINTERS names the folder instead of the one under the layer's root.
  if (const char* env = getenv("VS_PLAT_PRINTERS"); env && *env) {
    path = env;
  } else {
    path = RootFolder() + "/printers";
  }
  // Made on every call with owner-only rights; the result is not checked, since an existing folder
  // is the usual case.
  mkdir(path.c_str(), 0700);
  return path;
}

bool AddEmbeddedPrinter(const EmbeddedPrinter& printer, std::string* error) {
  std::string why;
  // Errors always have somewhere to go, even when the caller passes no string.
  std::string* err = error ? error : &why;
  std::vector<std::pair<std::string, std::string>> fields = {
      {"name", printer.name}, {"kind", printer.connection ? "connection" : "local"}};
  if (!printer.server.empty()) fields.emplace_back("server", printer.server);
  for (const EmbeddedBin& b : printer.bins)
    fields.emplace_back("bin", std::to_string(b.number) + " " + b.name);
  std::string text = print::FormatRecord(fields);
  std::string stem = print::FileStem(printer.name);

  Desc check;
  // The text is parsed back before it is written, so a printer is added only if reading it would
  // accept it: an empty name or bin 0 fails here.
  if (!print::ParseDesc(stem, text, &check, err)) return false;
  for (const Desc& d : print::ReadAll()) {
    if (d.printer.name == printer.name) {
      *err = "a printer named \"" + printer.name + "\" is there already";
      return false;
    }
  }
  print::Fd folder(print::OpenFolder(EmbeddedPrinterFolder()));
  // The exclusive create also refuses when a description with the same stem exists, whatever name
  // it holds.
  if (folder.get() < 0 ||
      !print::CreateExclusive(folder.get(), stem + print::kDescSuffix, text.data(), text.size())) {
    *err = "cannot create " + EmbeddedPrinterFolder() + "/" + stem + print::kDescSuffix + ": " +
           std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<EmbeddedJob> EmbeddedJobs(const std::string& name) {
  std::vector<EmbeddedJob> jobs;
  std::string stem;
  for (const Desc& d : print::ReadAll())
    if (d.printer.name == name) stem = d.printer.id;
  if (stem.empty()) return jobs;
  std::string path = EmbeddedPrinterFolder() + "/" + stem + print::kJobsSuffix;
  // The job folder is not made here: a printer that has printed nothing gives an empty list.
  print::Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) return jobs;
  for (const std::string& file : print::Names(folder.get())) {
    int number = print::JobNumber(file, print::kRecordSuffix);
    std::string text, error;
    std::vector<std::pair<std::string, std::string>> fields;
    // Only complete jobs are listed, those whose record was renamed into place; the PDF path is
    // built from the number and not checked.
    if (number == 0 || !print::ReadAt(folder.get(), file, &text) ||
        !print::ParseRecord(text, &fields, &error))
      continue;
    EmbeddedJob job;
    job.number = number;
    job.pdf_path = path + "/" + print::JobName(number, ".pdf");
    for (auto& [k, v] : fields) job.record[k] = v;
    jobs.push_back(std::move(job));
  }
  // Names sort as text, which puts job-1000000.record before job-999999.record, so the jobs are
  // sorted again by number.
  std::sort(jobs.begin(), jobs.end(),
            [](const EmbeddedJob& a, const EmbeddedJob& b) { return a.number < b.number; });
  return jobs;
}

}  // namespace plat
