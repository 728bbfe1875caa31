// errno to Windows error codes, in one table, and the "file or path not found" distinction.
#include <errno.h>
#include <sys/stat.h>

#include "fileobjects.h"

namespace plat {

// Several errno values fold into one Windows code, and any value not listed gives
// ERROR_INVALID_FUNCTION. ENOENT always maps to file-not-found here; SetErrorFromErrno refines it
// when it has the path.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EPERM: return ERROR_ACCESS_DENIED;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC: return ERROR_DISK_FULL;
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ESPIPE: return ERROR_INVALID_PARAMETER;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// Decides whether the file or its folder is missing by calling stat on the text before the last
// '/'. For "/tmp/x/y", if "/tmp/x" is a folder the file is what is missing; if "/tmp/x" is absent
// or is a regular file, the path is. An empty path counts as a missing path.
DWORD NotFoundError(const std::string& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;  // the current folder exists
  if (slash == 0) return ERROR_FILE_NOT_FOUND;                  // so does the root
  struct stat st;
  std::string parent = path.substr(0, slash);
  if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

// Only ENOENT with a path goes through the parent-folder test; every other case uses the table.
void SetErrorFromErrno(int err, const char* path) {
  if (err == ENOENT && path) {
    SetLastError(NotFoundError(path));
  } else {
    SetLastError(ErrorFromErrno(err));
  }
}

// FILETIME counts 100 ns ticks from 1601, so ts = {0, 0} gives 116444736000000000. Times before
// 1601 clamp to 0.
FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  // 369 years (with 89 leap days) lie between 1601-01-01 and 1970-01-01.
  constexpr int64_t kEpochDiffSeconds = 11644473600LL;
  int64_t ticks = (static_cast<int64_t>(ts.tv_sec) + kEpochDiffSeconds) * 10000000LL + ts.tv_nsec / 100;
  if (ticks < 0) ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return ft;
}

// `name` matters only for the hidden bit. Its last component is hidden when it starts with '.' and
// is neither "." nor "..", so ".git" is hidden. Directories never get the archive or read-only
// bits, and read-only follows only the owner's write bit.
DWORD AttributesFromStat(const struct stat& st, const std::string& name) {
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) {
    attrs |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    // Fresh files carry the archive bit on Windows; callers that test for "a plain file"
    // see what they would see there.
    attrs |= FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  }
  std::string::size_type slash = name.find_last_of('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.size() > 1 && base[0] == '.' && base != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
  return attrs;
}

}  // namespace plat
