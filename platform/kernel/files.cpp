// File handles: CreateFileA and the calls that work on an open file.
//
// The name is code-page text and reaches the file system in UTF-8 (DiskPath). Share modes are accepted and not enforced: Linux has no mandatory sharing, and the callers
// only ever ask for sharing that lets others read or append. New files get 0666 less the
// umask, as any program's files do, or 0600 with the owner-only security attributes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "fileobjects.h"

namespace plat {

FileObject::~FileObject() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace plat

namespace {

std::shared_ptr<plat::FileObject> FileFromHandle(HANDLE h) {
  auto file = plat::HandleAs<plat::FileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

int OpenNoIntr(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                   DWORD disposition, DWORD flags, HANDLE template_file) {
  std::string disk;
  if (!plat::DiskPath(name, &disk)) return INVALID_HANDLE_VALUE;
  const bool can_read = access & GENERIC_READ;
  const bool can_write = access & GENERIC_WRITE;
  int mode = can_write ? (can_read ? O_RDWR : O_WRONLY) : O_RDONLY;

  // Opening the link itself: a link in the file's place is never followed, so a name that
  // someone else put there cannot send the data elsewhere.
  const int nofollow = (flags & FILE_FLAG_OPEN_REPARSE_POINT) ? O_NOFOLLOW : 0;
  const char* path = disk.c_str();

  const mode_t create_mode = plat::IsOwnerOnly(sa) ? 0600 : 0666;
  int fd = -1;
  bool existed = false;
  switch (disposition) {
    case CREATE_NEW:
      fd = OpenNoIntr(path, mode | nofollow | O_CREAT | O_EXCL, create_mode);
      if (fd < 0 && errno == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: {
      // Windows tells the caller whether the file was there; open the existing one first and
      // create only when it is missing, so that a file made meanwhile by another process is
      // neither reported wrongly nor truncated twice.
      const int trunc = disposition == CREATE_ALWAYS ? O_TRUNC : 0;
      if (trunc && !can_write) mode = O_RDWR;  // truncation needs a writable descriptor
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = OpenNoIntr(path, mode | nofollow | trunc, 0);
        if (fd >= 0) {
          existed = true;
          break;
        }
        if (errno != ENOENT) break;
        fd = OpenNoIntr(path, mode | nofollow | O_CREAT | O_EXCL, create_mode);
        if (fd < 0 && errno != EEXIST) break;
      }
      break;
    }
    case OPEN_EXISTING:
      fd = OpenNoIntr(path, mode | nofollow, 0);
      break;
    case TRUNCATE_EXISTING:
      if (!can_write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      fd = OpenNoIntr(path, mode | nofollow | O_TRUNC, 0);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    if (errno == ELOOP && nofollow) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    plat::SetErrorFromErrno(errno, path);
    return INVALID_HANDLE_VALUE;
  }
  // A folder opens read-only on Linux; on Windows it is no file that CreateFile opens.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = plat::NewHandle(std::make_shared<plat::FileObject>(fd, can_read, can_write));
  const bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE h, LPVOID buf, DWORD to_read, LPDWORD read_out, LPVOID overlapped) {
  if (read_out) *read_out = 0;
  auto file = FileFromHandle(h);
  if (!file) return FALSE;
  if (overlapped) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!file->can_read()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (to_read && !buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A disk file gives everything asked for up to its end; short reads of the system are
  // gathered so that callers may take a short count as the end of the file.
  DWORD total = 0;
  auto* p = static_cast<char*>(buf);
  while (total < to_read) {
    ssize_t n = read(file->fd(), p + total, to_read - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read_out) *read_out = total;
      SetLastError(errno == EIO ? ERROR_READ_FAULT : plat::ErrorFromErrno(errno));
      return FALSE;
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read_out) *read_out = total;
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD to_write, LPDWORD written, LPVOID overlapped) {
  if (written) *written = 0;
  auto file = FileFromHandle(h);
  if (!file) return FALSE;
  if (overlapped) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!file->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (to_write && !buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD total = 0;
  auto* p = static_cast<const char*>(buf);
  while (total < to_write) {
    ssize_t n = write(file->fd(), p + total, to_write - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = total;
      plat::SetErrorFromErrno(errno, nullptr);
      return FALSE;
    }
    total += static_cast<DWORD>(n);
  }
  if (written) *written = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method) {
  auto file = FileFromHandle(h);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit number; with one, the two halves
  // form a signed 64-bit distance.
  int64_t move = distance_high
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : static_cast<int64_t>(distance);
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = lseek(file->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->fd(), &st) == 0 ? st.st_size : -1;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    plat::SetErrorFromErrno(errno, nullptr);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + move;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // A position that needs the high part cannot be told through the low part alone.
  if (!distance_high && target >= 0xFFFFFFFFLL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(file->fd(), target, SEEK_SET) < 0) {
    plat::SetErrorFromErrno(errno, nullptr);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high) *distance_high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // 0xFFFFFFFF is also a valid low part; the cleared last error tells the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(target));
}

BOOL SetEndOfFile(HANDLE h) {
  auto file = FileFromHandle(h);
  if (!file) return FALSE;
  if (!file->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t pos = lseek(file->fd(), 0, SEEK_CUR);
  if (pos < 0 || ftruncate(file->fd(), pos) != 0) {
    plat::SetErrorFromErrno(errno, nullptr);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto file = FileFromHandle(h);
  if (!file) return FALSE;
  if (!file->can_write()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (fsync(file->fd()) != 0) {
    plat::SetErrorFromErrno(errno, nullptr);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD size_high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (size_high) *size_high = static_cast<DWORD>(size.u.HighPart);
  SetLastError(ERROR_SUCCESS);  // a low part of 0xFFFFFFFF is then no error
  return size.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  auto file = FileFromHandle(h);
  if (!file) return FALSE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    plat::SetErrorFromErrno(errno, nullptr);
    return FALSE;
  }
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME write) {
  auto file = FileFromHandle(h);
  if (!file) return FALSE;
  struct statx stx;
  if (statx(file->fd(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
    plat::SetErrorFromErrno(errno, nullptr);
    return FALSE;
  }
  auto to_ts = [](const struct statx_timestamp& t) {
    struct timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
  };
  // Not every file system keeps a birth time; the last change is the closest stand-in.
  const struct statx_timestamp& born = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime;
  if (creation) *creation = plat::FileTimeFromTimespec(to_ts(born));
  if (access) *access = plat::FileTimeFromTimespec(to_ts(stx.stx_atime));
  if (write) *write = plat::FileTimeFromTimespec(to_ts(stx.stx_mtime));
  return TRUE;
}
