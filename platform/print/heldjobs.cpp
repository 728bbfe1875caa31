// The record of held CUPS jobs: RootFolder()/cups-held-jobs, one job a line, each naming the
// process that owns it by its id and start time (an id alone may belong to a later process).
//
// The file is read and rewritten whole under an exclusive lock on RootFolder()/cups-held-jobs.lock:
// written into a temporary file first and renamed over the record, so that a reader or a process
// killed while it writes never sees half a record. Fields are separated by tabs; a tab, a line
// break or a backslash in a field is written as \t, \n or \\. A line that does not read is named
// on standard error and dropped: it can name no job that could be settled.
#include "heldjobs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform.h"

namespace plat::print::heldjobs {

namespace {

constexpr char kHeader[] = "held CUPS jobs 1";

struct Line {
  std::string owner;  // "pid start-time"
  HeldJob job;
};

// The start time of process `pid` in clock ticks since boot, "" when it has ended (or is a zombie
// waiting for its parent).
std::string StartTime(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return {};
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::string stat(buffer, n);
  // The command name may hold anything; the fields after it are plain.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::vector<std::string> fields;
  size_t at = close + 2;
  while (at < stat.size()) {
    size_t end = stat.find(' ', at);
    if (end == std::string::npos) end = stat.size();
    fields.push_back(stat.substr(at, end - at));
    at = end + 1;
  }
  // Field 3 is the state, field 22 the start time.
  if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return {};
  return fields[19];
}

std::string Self() {
  static std::mutex lock;
  static pid_t pid = 0;
  static std::string self;
  std::lock_guard<std::mutex> guard(lock);
  if (pid != getpid()) {  // a child process is an owner of its own
    pid = getpid();
    self = std::to_string(pid) + " " + StartTime(pid);
  }
  return self;
}

bool Alive(const std::string& owner) {
  size_t space = owner.find(' ');
  if (space == std::string::npos) return false;
  pid_t pid = static_cast<pid_t>(std::atol(owner.c_str()));
  if (pid <= 0) return false;
  std::string start = StartTime(pid);
  return !start.empty() && start == owner.substr(space + 1);
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char e = s[++i];
    out += e == 't' ? '\t' : e == 'n' ? '\n' : e;
  }
  return out;
}

std::string Format(const std::vector<Line>& lines) {
  std::string text = std::string(kHeader) + "\n";
  for (const Line& l : lines) {
    const HeldJob& j = l.job;
    for (const std::string& field : {l.owner, j.server, j.queue, std::to_string(j.id),
                                     std::string(j.release ? "release" : "cancel"), j.mark})
      text += Escape(field) + "\t";
    text += Escape(j.title) + "\n";
  }
  return text;
}

std::vector<Line> Parse(const std::string& text, const std::string& path) {
  std::vector<Line> lines;
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (++number == 1 && line == kHeader) continue;
    if (line.empty()) continue;
    std::vector<std::string> f;
    size_t from = 0;
    for (;;) {
      size_t tab = line.find('\t', from);
      f.push_back(Unescape(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    char* rest = nullptr;
    long id = f.size() == 7 ? std::strtol(f[3].c_str(), &rest, 10) : -1;
    if (f.size() != 7 || !rest || *rest || id < 0 || id > 0x7fffffff || (f[4] != "release" && f[4] != "cancel") ||
        f[5].empty()) {
      std::fprintf(stderr, "platform: %s line %d does not read as a held job; left out\n", path.c_str(), number);
      continue;
    }
    Line l;
    l.owner = f[0];
    l.job.server = f[1];
    l.job.queue = f[2];
    l.job.id = static_cast<int>(id);
    l.job.release = f[4] == "release";
    l.job.mark = f[5];
    l.job.title = f[6];
    lines.push_back(std::move(l));
  }
  return lines;
}

// Runs `change` on the record's lines under the lock, and writes them back when it says they
// changed. A record that cannot be read or written is named on standard error.
void Change(const std::function<bool(std::vector<Line>&)>& change) {
  const std::string root = plat::RootFolder();
  const std::string path = root + "/cups-held-jobs";
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "platform: the record of held CUPS jobs %s could not be %s: %s\n", path.c_str(), what,
                 std::strerror(errno));
  };
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return fail("locked");
  while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
  } else if (errno != ENOENT) {
    fail("read");
  }
  std::vector<Line> lines = Parse(text, path);
  if (change(lines)) {
    const std::string temp = path + ".new";
    std::string out = Format(lines);
    int w = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = w >= 0 && write(w, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    if (w >= 0) close(w);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) fail("written");
  }
  close(lock);
}

}  // namespace

std::string NewMark() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (errno != EINTR) break;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string mark = "vsplat-";
  for (unsigned char b : bytes) {
    mark += kHex[b >> 4];
    mark += kHex[b & 15];
  }
  return mark;
}

void Add(const HeldJob& job) {
  Change([&](std::vector<Line>& lines) {
    lines.push_back({Self(), job});
    return true;
  });
}

void Update(const HeldJob& job) {
  Change([&](std::vector<Line>& lines) {
    for (Line& l : lines)
      if (l.job.mark == job.mark) l.job = job;
    return true;
  });
}

void Remove(const std::string& mark) {
  Change([&](std::vector<Line>& lines) {
    size_t before = lines.size();
    std::erase_if(lines, [&](const Line& l) { return l.job.mark == mark; });
    return lines.size() != before;
  });
}

std::vector<HeldJob> Adopt(const std::string& server) {
  std::vector<HeldJob> adopted;
  // Nothing to read when there is no record (the common case: every job settled).
  struct stat st;
  if (stat((plat::RootFolder() + "/cups-held-jobs").c_str(), &st) != 0 ||
      st.st_size <= static_cast<off_t>(sizeof kHeader))
    return adopted;
  Change([&](std::vector<Line>& lines) {
    const std::string self = Self();
    for (Line& l : lines) {
      if (l.job.server != server || l.owner == self || Alive(l.owner)) continue;
      l.owner = self;
      adopted.push_back(l.job);
    }
    return !adopted.empty();
  });
  return adopted;
}

}  // namespace plat::print::heldjobs
