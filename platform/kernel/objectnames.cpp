// Names and presence files of the named objects (see objectnames.h).
#include "objectnames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace plat::detail {
namespace {

constexpr size_t kKeptPrefix = 100;  // encoded characters kept of a long name
constexpr size_t kMaxEncoded = 150;

uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string LocksFolder() {
  std::string dir = RootFolder() + "/locks";
  mkdir(dir.c_str(), 0700);
  return dir;
}

// flock that carries on after a signal interrupts it.
int Flock(int fd, int op) {
  int rc;
  do rc = flock(fd, op);
  while (rc != 0 && errno == EINTR);
  return rc;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::string EncodeObjectName(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (out.size() > kMaxEncoded) {
    char tail[24];
    snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
    out.resize(kKeptPrefix);
    out += tail;
  }
  return out;
}

ObjectGuard::ObjectGuard() {
  fd_ = OpenLockFile(LocksFolder() + "/guard");
  if (fd_ >= 0 && Flock(fd_, LOCK_EX) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

ObjectGuard::~ObjectGuard() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

Presence::~Presence() {
  if (fd_ >= 0) close(fd_);
}

bool Presence::Join(const std::string& file_name, bool& existed) {
  fd_ = OpenLockFile(LocksFolder() + "/" + file_name);
  if (fd_ < 0) return false;
  // Under the guard nobody else changes locks on this file, so the exclusive probe and the
  // change to a shared lock (which flock does not make atomic) cannot be overtaken.
  if (Flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    existed = false;
  } else if (errno == EWOULDBLOCK) {
    existed = true;
  } else {
    int err = errno;
    close(fd_);
    fd_ = -1;
    errno = err;
    return false;
  }
  if (Flock(fd_, LOCK_SH) != 0) {
    int err = errno;
    close(fd_);
    fd_ = -1;
    errno = err;
    return false;
  }
  return true;
}

bool Presence::Leave() {
  if (fd_ < 0) return false;
  bool last = Flock(fd_, LOCK_EX | LOCK_NB) == 0;
  close(fd_);
  fd_ = -1;
  return last;
}

void Presence::Store(long value) {
  if (fd_ < 0) return;
  char text[32];
  int n = snprintf(text, sizeof text, "%ld\n", value);
  if (ftruncate(fd_, 0) == 0) (void)!pwrite(fd_, text, size_t(n), 0);
}

bool Presence::Load(long& value) const {
  if (fd_ < 0) return false;
  char text[32] = {};
  ssize_t n = pread(fd_, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\n') return false;
  value = v;
  return true;
}

}  // namespace plat::detail
