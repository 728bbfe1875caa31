// File and folder operations by name: delete, move, copy, folders, attributes, the temporary
// and current folders. Names are code-page text, turned into the file system's names by
// DiskPath; the folders these calls report are turned back by PutAnsiPath.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fileobjects.h"

namespace plat {

namespace {

int OpenNoIntr(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool CopyBytes(int in, int out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, n - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

bool CopyRegularFile(const char* from, const char* to, bool replace) {
  int in = OpenNoIntr(from, O_RDONLY, 0);
  if (in < 0) {
    SetErrorFromErrno(errno, from);
    return false;
  }
  struct stat src;
  if (fstat(in, &src) != 0 || S_ISDIR(src.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Copying a file onto itself (or onto another link to it) would truncate the source
  // before reading it; Windows refuses that too, since the source is open without write sharing.
  struct stat dst;
  if (stat(to, &dst) == 0) {
    if (!replace) {
      close(in);
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      close(in);
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (S_ISDIR(dst.st_mode)) {
      close(in);
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  int flags = O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL);
  int out = OpenNoIntr(to, flags, src.st_mode & 0777);
  if (out < 0) {
    int err = errno;
    close(in);
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      SetErrorFromErrno(err, to);
    }
    return false;
  }
  bool ok = CopyBytes(in, out);
  int err = errno;
  if (ok) {
    fchmod(out, src.st_mode & 0777);
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    futimens(out, times);
  }
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  close(in);
  if (!ok) {
    unlink(to);
    SetErrorFromErrno(err, nullptr);
    return false;
  }
  return true;
}

}  // namespace plat

BOOL DeleteFileA(LPCSTR ansi) {
  std::string disk;
  if (!plat::DiskPath(ansi, &disk)) return FALSE;
  const char* name = disk.c_str();
  struct stat st;
  if (lstat(name, &st) != 0) {
    plat::SetErrorFromErrno(errno, name);
    return FALSE;
  }
  // A read-only file (one without write permission for its owner) is protected from deletion
  // on Windows; folders are never deleted by this call.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(name) != 0) {
    plat::SetErrorFromErrno(errno, name);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExA(LPCSTR ansi_from, LPCSTR ansi_to, DWORD flags) {
  if (!ansi_from || !ansi_to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string disk_from, disk_to;
  if (!plat::DiskPath(ansi_from, &disk_from) || !plat::DiskPath(ansi_to, &disk_to)) return FALSE;
  const char* from = disk_from.c_str();
  const char* to = disk_to.c_str();
  struct stat src;
  if (lstat(from, &src) != 0) {
    plat::SetErrorFromErrno(errno, from);
    return FALSE;
  }
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  struct stat dst;
  if (lstat(to, &dst) == 0) {
    const bool same = dst.st_dev == src.st_dev && dst.st_ino == src.st_ino;
    if (!same) {
      if (!replace) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      // Replacing never removes a folder, and a folder never replaces a file.
      if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
    }
  }
  // The check above and the rename are not one step; RENAME_NOREPLACE closes that gap where
  // the file system supports it.
  int rc = replace ? rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  if (rc != 0 && !replace && errno == EINVAL) rc = rename(from, to);
  if (rc == 0) return TRUE;
  int err = errno;
  if (err == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(src.st_mode)) {
    // Another file system: copy, and remove the source only once the copy is complete.
    if (!plat::CopyRegularFile(from, to, replace)) {
      if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (unlink(from) != 0) {
      plat::SetErrorFromErrno(errno, from);
      return FALSE;
    }
    return TRUE;
  }
  plat::SetErrorFromErrno(err, to);
  return FALSE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
  // MoveFile never replaces, and moves a file to another volume by copying it.
  return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string disk_from, disk_to;
  if (!plat::DiskPath(from, &disk_from) || !plat::DiskPath(to, &disk_to)) return FALSE;
  return plat::CopyRegularFile(disk_from.c_str(), disk_to.c_str(), !fail_if_exists) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES sa) {
  std::string disk;
  if (!plat::DiskPath(path, &disk)) return FALSE;
  if (mkdir(disk.c_str(), plat::IsOwnerOnly(sa) ? 0700 : 0777) != 0) {
    int err = errno;
    // A missing parent is always "path not found" here, whatever the parent's own parent.
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : plat::ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR ansi) {
  std::string disk;
  if (!plat::DiskPath(ansi, &disk)) return FALSE;
  const char* path = disk.c_str();
  if (rmdir(path) != 0) {
    int err = errno;
    if (err == ENOTEMPTY || err == EEXIST) {
      SetLastError(ERROR_DIR_NOT_EMPTY);
    } else if (err == ENOTDIR) {
      struct stat st;
      // A file named as the folder is "not a folder"; a file on the way is "path not found".
      SetLastError(lstat(path, &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
    } else {
      plat::SetErrorFromErrno(err, path);
    }
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR ansi) {
  std::string disk;
  if (!plat::DiskPath(ansi, &disk)) return INVALID_FILE_ATTRIBUTES;
  const char* path = disk.c_str();
  struct stat st;
  if (stat(path, &st) != 0 && lstat(path, &st) != 0) {
    plat::SetErrorFromErrno(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return plat::AttributesFromStat(st, path);
}

BOOL SetFileAttributesA(LPCSTR ansi, DWORD attributes) {
  std::string disk;
  if (!plat::DiskPath(ansi, &disk)) return FALSE;
  const char* path = disk.c_str();
  struct stat st;
  if (stat(path, &st) != 0) {
    plat::SetErrorFromErrno(errno, path);
    return FALSE;
  }
  // Only read-only maps onto the file system (the write permissions); hidden follows the
  // name and the others have no counterpart, so they are accepted and have no effect.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && chmod(path, mode) != 0) {
    plat::SetErrorFromErrno(errno, path);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathA(DWORD size, LPSTR buf) {
  std::string path;
  const char* env = getenv("TMPDIR");
  path = env && *env ? env : "/tmp";
  if (path.back() != '/') path += '/';
  return plat::PutAnsiPath(path, size, buf);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buf) {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    plat::SetErrorFromErrno(errno, nullptr);
    return 0;
  }
  std::string path(cwd);
  free(cwd);
  return plat::PutAnsiPath(path, size, buf);
}
