// Process snapshots over /proc.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "handles.h"
#include "platform.h"
#include "tlhelp32.h"

namespace plat::detail {
namespace {

struct Proc {
  DWORD id;
  DWORD parent;
  std::string name;
};

class SnapshotObject : public KernelObject {
 public:
  std::vector<Proc> procs;
  size_t next = 0;
};

// A process may end while it is read: its files then fail with ESRCH mid-read. That reads as
// empty (ended meanwhile), never as an exception out of the snapshot.
std::string ReadAll(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) text.clear();
    break;
  }
  close(fd);
  return text;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program's file name as a person would know it: the executable link first (readable for
// one's own processes), then the command line's first word, then the kernel's short name.
bool ReadProc(const std::string& dir, Proc* p) {
  char target[4096];
  ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string exe(target, size_t(n));
    const std::string deleted = " (deleted)";
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
      exe.resize(exe.size() - deleted.size());
    p->name = BaseName(exe);
  }
  if (p->name.empty()) {
    std::string cmd = ReadAll(dir + "/cmdline");
    p->name = BaseName(std::string(cmd.c_str()));  // first word ends at its zero
  }
  std::string stat = ReadAll(dir + "/stat");
  if (stat.empty()) return false;  // ended meanwhile
  // "pid (comm) state ppid ...": the kernel name may hold blanks and parentheses.
  size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  if (p->name.empty()) p->name = stat.substr(open + 1, close - open - 1);
  // The name is handed out as code-page text; a program whose name the code page cannot hold
  // is left out rather than listed under a name with "?" in it.
  std::optional<std::string> ansi = plat::FsNameToAnsi(p->name);
  if (!ansi) return false;
  p->name = std::move(*ansi);
  unsigned long parent = 0;
  if (sscanf(stat.c_str() + close + 1, " %*c %lu", &parent) == 1) p->parent = DWORD(parent);
  return true;
}

bool Fill(SnapshotObject& snap, LPPROCESSENTRY32 entry) {
  if (!entry || entry->dwSize != sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (snap.next >= snap.procs.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  const Proc& p = snap.procs[snap.next++];
  DWORD size = entry->dwSize;
  memset(entry, 0, sizeof *entry);
  entry->dwSize = size;
  entry->th32ProcessID = p.id;
  entry->th32ParentProcessID = p.parent;
  entry->cntThreads = 1;
  size_t len = p.name.size() < MAX_PATH - 1 ? p.name.size() : MAX_PATH - 1;
  memcpy(entry->szExeFile, p.name.data(), len);
  entry->szExeFile[len] = 0;
  return true;
}

}  // namespace
}  // namespace plat::detail

using plat::detail::SnapshotObject;

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DIR* d = opendir("/proc");
  if (!d) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto snap = std::make_shared<SnapshotObject>();
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    unsigned long id = strtoul(e->d_name, &end, 10);
    if (end == e->d_name || *end != 0 || id == 0) continue;
    plat::detail::Proc p{DWORD(id), 0, {}};
    if (plat::detail::ReadProc(std::string("/proc/") + e->d_name, &p)) snap->procs.push_back(p);
  }
  closedir(d);
  return plat::NewHandle(snap);
}

BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) {
  auto snap = plat::HandleAs<SnapshotObject>(snapshot);
  if (!snap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  snap->next = 0;
  return plat::detail::Fill(*snap, entry);
}

BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) {
  auto snap = plat::HandleAs<SnapshotObject>(snapshot);
  if (!snap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return plat::detail::Fill(*snap, entry);
}
