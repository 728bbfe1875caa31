// Internal to the kernel facility: the objects behind file and find handles, the one table that
// turns errno into Windows error codes, and file-time conversion.
#pragma once

#include <sys/stat.h>

#include <string>

#include "handles.h"

// Windows error codes that only the file calls give; callers compare against the number.
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

namespace plat {

// An open file. The descriptor is closed with the last reference (CloseHandle).
class FileObject : public KernelObject {
 public:
  FileObject(int fd, bool can_read, bool can_write) : fd_(fd), can_read_(can_read), can_write_(can_write) {}
  ~FileObject() override;
  int fd() const { return fd_; }
  bool can_read() const { return can_read_; }
  bool can_write() const { return can_write_; }

 private:
  int fd_;
  bool can_read_;
  bool can_write_;
};

// The file system's name (UTF-8) of `ansi`, a path in the ANSI code page. False, with the last
// error set, for a null or empty path (ERROR_PATH_NOT_FOUND) or one that is no valid
// code-page text (ERROR_INVALID_NAME).
bool DiskPath(const char* ansi, std::string* disk);

// Puts a name or path from the file system into a caller's code-page buffer of `size` bytes,
// as the path queries do: its length when it fits, else the size needed with its terminator
// (the buffer left alone). 0 with ERROR_NO_UNICODE_TRANSLATION when the code page cannot hold it.
DWORD PutAnsiPath(const std::string& disk, DWORD size, LPSTR buf);

// The Windows error code for an errno value of a file-system call.
DWORD ErrorFromErrno(int err);

// ENOENT means "file not found" on Windows only when the folder exists; a missing folder on the
// way is "path not found". Decides which one `path` deserves.
DWORD NotFoundError(const std::string& path);

// SetLastError(ErrorFromErrno(err)), except that ENOENT is refined by NotFoundError(path).
void SetErrorFromErrno(int err, const char* path);

// A time from stat (seconds and nanoseconds since 1970) as a FILETIME (100 ns since 1601).
FILETIME FileTimeFromTimespec(const struct timespec& ts);

// Windows attributes of a file-system entry: folder, read-only (no write permission for the
// owner), hidden (a name that starts with a dot).
DWORD AttributesFromStat(const struct stat& st, const std::string& name);

// True for the attributes of OwnerOnlySecurity(): create the file 0600, the folder 0700.
bool IsOwnerOnly(const SECURITY_ATTRIBUTES* sa);

// Copies the regular file `from` to `to`, keeping its permission bits and last write time.
// `replace` false refuses an existing target (ERROR_FILE_EXISTS). Sets the last error on failure
// and never leaves a partial target behind.
bool CopyRegularFile(const char* from, const char* to, bool replace);

}  // namespace plat
