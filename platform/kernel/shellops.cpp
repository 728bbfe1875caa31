// Shell file operations over std::filesystem, and the kernel names shellapi.h adds.
//
// The names in the lists are code-page text and reach the file system in UTF-8, as the other
// file calls' names do; what lies inside a folder is copied, moved or deleted under its own
// names, whatever they are. Every tree walk works on the links themselves, never on what they
// point to, so deleting or copying a folder cannot reach outside it.
#include "shellapi.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fileobjects.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// The names of a list ended by an empty one, in the file system's names; false when one of
// them is no valid code-page text.
bool SplitList(LPCSTR list, std::vector<std::string>* names) {
  if (list == nullptr) return true;
  for (; *list != 0; list += std::strlen(list) + 1) {
    std::optional<std::string> name = plat::AnsiToFsName(list);
    if (!name) return false;
    names->push_back(std::move(*name));
  }
  return true;
}

DWORD ErrorOf(const std::error_code& ec) {
  switch (static_cast<std::errc>(ec.value())) {
    case std::errc::no_such_file_or_directory: return ERROR_FILE_NOT_FOUND;
    case std::errc::not_a_directory: return ERROR_PATH_NOT_FOUND;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted: return ERROR_ACCESS_DENIED;
    case std::errc::no_space_on_device: return ERROR_DISK_FULL;
    case std::errc::file_exists: return ERROR_ALREADY_EXISTS;
    case std::errc::directory_not_empty: return ERROR_DIR_NOT_EMPTY;
    case std::errc::filename_too_long: return ERROR_FILENAME_EXCED_RANGE;
    case std::errc::not_enough_memory: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_FUNCTION;
  }
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

bool IsRealDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// True when `inner` is `outer` or lies inside it (both resolved as far as they exist).
bool Within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

class Op {
 public:
  explicit Op(FILEOP_FLAGS flags) : flags_(flags) {}
  bool aborted = false;

  // Copies a file, link or folder tree to `to`; an existing folder at `to` receives the
  // content of a source folder.
  DWORD Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(from, ec);
    if (ec || !fs::exists(st)) return ERROR_FILE_NOT_FOUND;
    if (fs::is_directory(st)) {
      if (Within(to, from)) return ERROR_INVALID_PARAMETER;  // a folder into itself
      if (Exists(to) && !IsRealDir(to)) return ERROR_ALREADY_EXISTS;
      fs::create_directories(to, ec);
      if (ec) return ErrorOf(ec);
      for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        DWORD r = Copy(it->path(), to / it->path().filename());
        if (r != 0) return r;
      }
      return ec ? ErrorOf(ec) : 0;
    }
    if (Exists(to)) {
      if (IsRealDir(to)) return ERROR_ALREADY_EXISTS;
      if (!(flags_ & FOF_NOCONFIRMATION)) {
        // Overwriting would need the user's word, and the layer has nobody to ask.
        aborted = true;
        return ERROR_CANCELLED;
      }
      fs::remove(to, ec);
      if (ec) return ErrorOf(ec);
    }
    if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
    ec.clear();
    if (fs::is_symlink(st)) {
      fs::copy_symlink(from, to, ec);
    } else {
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
    return ec ? ErrorOf(ec) : 0;
  }

  DWORD Delete(const fs::path& p) {
    std::error_code ec;
    if (!Exists(p)) return ERROR_FILE_NOT_FOUND;
    // A file system root is never deleted, as a drive's root is not on Windows.
    if (fs::weakly_canonical(p, ec) == fs::path("/") || p.lexically_normal() == p.root_path()) {
      return ERROR_ACCESS_DENIED;
    }
    fs::remove_all(p, ec);
    return ec ? ErrorOf(ec) : 0;
  }

  DWORD Move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!Exists(from)) return ERROR_FILE_NOT_FOUND;
    bool from_dir = IsRealDir(from);
    if (from_dir && Within(to, from)) return ERROR_INVALID_PARAMETER;
    if (!Exists(to)) {
      if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
      ec.clear();
      fs::rename(from, to, ec);
      if (!ec) return 0;
    }
    // Onto an existing target or across file systems: copy, then remove the source.
    DWORD r = Copy(from, to);
    if (r != 0) return r;
    return Delete(from);
  }

 private:
  FILEOP_FLAGS flags_;
};

}  // namespace

int SHFileOperationA(LPSHFILEOPSTRUCTA op) {
  if (op == nullptr) return ERROR_INVALID_PARAMETER;
  op->fAnyOperationsAborted = FALSE;
  std::vector<std::string> from, to;
  if (!SplitList(op->pFrom, &from) || !SplitList(op->pTo, &to)) {
    SetLastError(ERROR_INVALID_NAME);
    return ERROR_INVALID_NAME;
  }
  if (from.empty()) return ERROR_INVALID_PARAMETER;
  if (op->wFunc != FO_DELETE && to.empty()) return ERROR_INVALID_PARAMETER;
  bool multi = (op->fFlags & FOF_MULTIDESTFILES) != 0;
  if (multi && op->wFunc != FO_DELETE && to.size() != from.size() && to.size() != 1) {
    return ERROR_INVALID_PARAMETER;
  }
  Op run(op->fFlags);
  DWORD result = 0;
  for (size_t i = 0; i < from.size() && result == 0; ++i) {
    fs::path src(from[i]);
    if (op->wFunc == FO_DELETE) {
      result = run.Delete(src);
      continue;
    }
    // With one target per source the target is the new name; a single target that is an
    // existing folder receives the sources under their own names.
    fs::path dst(multi && to.size() == from.size() ? to[i] : to[0]);
    bool into = !(multi && to.size() == from.size()) || !IsRealDir(src);
    if (into && IsRealDir(dst) && op->wFunc != FO_RENAME) {
      fs::path name = src.filename();
      if (name.empty()) name = src.parent_path().filename();
      dst /= name;
    }
    if (fs::path(src).lexically_normal() == dst.lexically_normal()) {
      result = ERROR_INVALID_PARAMETER;
      break;
    }
    switch (op->wFunc) {
      case FO_COPY: result = run.Copy(src, dst); break;
      case FO_MOVE: result = run.Move(src, dst); break;
      case FO_RENAME: {
        if (Exists(dst)) {
          result = ERROR_ALREADY_EXISTS;
        } else {
          std::error_code ec;
          fs::rename(src, dst, ec);
          result = ec ? ErrorOf(ec) : 0;
        }
        break;
      }
      default: result = ERROR_INVALID_PARAMETER; break;
    }
  }
  if (run.aborted) op->fAnyOperationsAborted = TRUE;
  SetLastError(result);
  return static_cast<int>(result);
}

UINT GetWindowsDirectoryA(LPSTR buf, UINT size) {
  static const char kWindows[] = "C:\\Windows";
  const UINT len = sizeof(kWindows) - 1;
  if (buf == nullptr || size <= len) return len + 1;
  memcpy(buf, kWindows, len + 1);
  return len;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buf, DWORD size) {
  if (buf == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (module != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  // A program in a folder whose name the code page cannot hold has no path to give.
  std::optional<std::string> ansi = plat::FsNameToAnsi(std::string_view(path, static_cast<size_t>(n)));
  if (!ansi) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // As on Windows: a path that does not fit is cut, terminated, and reported as such. The cut
  // never leaves half a double-byte character.
  if (ansi->size() >= size) {
    size_t keep = 0;
    for (size_t i = 0; i < size - 1;) {
      size_t len = IsDBCSLeadByte(static_cast<BYTE>((*ansi)[i])) && i + 1 < ansi->size() ? 2 : 1;
      if (i + len > size - 1) break;
      i += len;
      keep = i;
    }
    memcpy(buf, ansi->data(), keep);
    buf[keep] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buf, ansi->c_str(), ansi->size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(ansi->size());
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
  if (path == nullptr || *path == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (path[0] == u'\\' && path[1] == u'\\' && path[2] == u'?' && path[3] == u'\\') path += 4;
  // A wide name holds every character, so it reaches the file system exactly, in UTF-8. A lone
  // surrogate is no character and names no file.
  for (const WCHAR* p = path; *p; ++p) {
    if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      ++p;
    } else if (*p >= 0xD800 && *p <= 0xDFFF) {
      SetLastError(ERROR_INVALID_NAME);
      return FALSE;
    }
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
  std::string name(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, -1, name.data(), n, nullptr, nullptr);
  if (mkdir(name.c_str(), plat::IsOwnerOnly(sa) ? 0700 : 0777) != 0) {
    int err = errno;
    // A missing parent is always "path not found", as for CreateDirectoryA.
    SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : plat::ErrorFromErrno(err));
    return FALSE;
  }
  return TRUE;
}
